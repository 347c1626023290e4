// The checks of a full edition before it takes its name in the nodelist directory.
#include "auto/full_list.h"

#include "apply/chain.h"
#include "apply/first_line.h"
#include "apply/verify.h"
#include "auto/run_events.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "runlog/lines.h"
#include "runlog/runlog.h"

#include <string>

namespace
{

// "NODELIST.332 from NODELIST.Z32", or the name alone when it came as it is.
std::string FromInbound(const String255 &name, const String255 &inbound)
{
	return name == inbound ? name.str() : name.str() + " from " + inbound.str();
}

bool Refuse(const std::string &reason)
{
	NoteFileRefused(reason);
	return false;
}

} // namespace

bool IsEditionName(const String255 &name)
{
	const String255 base = UpperCase(NameWithoutExt(FileNameOf(name)));
	if (base == "NODELIST") {
		return true;
	}
	for (uint16_t i = 0; i < SectionCount; ++i) {
		if (DiffSection[i].DiffFile &&
		    base ==
		        UpperCase(NameWithoutExt(String255(DiffSection[i].TargetList.view())))) {
			return true;
		}
	}
	return false;
}

bool FullListTakes(const DiffSectionRecord &section, const String255 &path, const String255 &dest,
                   const String255 &inbound)
{
	const String255 name = FileNameOf(path);
	if (!IsEditionName(name)) {
		return true;
	}
	// Read as the applier reads it: what it could not apply a nodediff to is no edition.
	const String255 first_line = ReadFirstLine(path);
	if (HasBareLineFeeds(first_line)) {
		return Refuse(BareLineFeedsText(name) + ": it is no nodelist edition.");
	}
	if (DayOfFirstLine(first_line.view()) < 0) {
		return Refuse("  " + FromInbound(name, inbound) +
		              " is no nodelist edition: its first line gives no day number.");
	}
	EditionVerification = section.NoVerify ? Verification::WarnOnly : Verification::Refuse;
	BeginEditionSum(OldEditionSum); // no old edition: nothing else to blame
	if (!SumEditionFile(path, NewEditionSum)) {
		return Refuse("  " + name.str() + " cannot be read in " + ShownPath(WorkDir) + ".");
	}
	const ChecksumVerdict verdict = JudgeChecksums();
	const std::string reason = ChecksumReason(verdict, name, String255());
	if (verdict == ChecksumVerdict::NoChecksum && EditionVerification == Verification::Refuse) {
		return Refuse("  " + name.str() +
		              " states no checksum in its first line: a full list is taken only "
		              "when it can be verified (VERIFY=NO takes it unverified).");
	}
	if (ChecksumRefuses(verdict)) {
		return Refuse(reason);
	}
	String255 newer;
	if (NewerEditionAt(dest, first_line, newer)) {
		return Refuse(
		    NewerEditionText(dest, newer, FromInbound(name, inbound), first_line));
	}
	if (!reason.empty()) {
		WarningLine(reason);
	}
	return true;
}
