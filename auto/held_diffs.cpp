// A section's nodediffs in chain order: the target editions on hand with their first
// lines, each nodediff matched to the one it follows, applied, and disposed of.
#include "auto/held_diffs.h"

#include "apply/applier.h"
#include "apply/first_line.h"
#include "apply/verify.h"
#include "auto/late.h"
#include "auto/owed.h"
#include "auto/reasons.h"
#include "auto/run_events.h"
#include "auto/run_report.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "runlog/runlog.h"

#include <algorithm>
#include <string>

namespace
{

// The section's editions on hand: those found at the start and those written since.
constexpr std::size_t MaxEditions = 2 * MaxChainFiles;

struct Edition {
	ChainFile file;       // name, first line, age
	bool gone = false;    // deleted as superseded
	bool written = false; // applied in this run: no processor has read it yet
};

Edition Editions[MaxEditions];
std::size_t EditionCount = 0;
// The nodediff that followed each edition (an index of the held table), -1 none.
int FollowedBy[MaxEditions];

String255 EditionPath(const Edition &e)
{
	return InDirectory(NodelistDir, e.file.name);
}

void ReadEditions(const String255 &base)
{
	static ChainFile found[MaxChainFiles];
	std::size_t count = 0;
	bool more = false;
	ReadNumberedFiles(NodelistDir, base, found, count, more);
	EditionCount = 0;
	for (std::size_t i = 0; i < count; ++i) {
		Editions[EditionCount] = Edition{};
		Editions[EditionCount].file = found[i];
		FollowedBy[EditionCount] = -1;
		++EditionCount;
	}
}

// The edition whose first line this is, one still on hand first, else one deleted as
// superseded; -1 when there is none.
int EditionWithFirstLine(const String255 &line)
{
	int found = -1;
	for (std::size_t i = 0; i < EditionCount; ++i) {
		if (Editions[i].file.first_line == line && (found < 0 || Editions[found].gone)) {
			found = static_cast<int>(i);
		}
	}
	return found;
}

// The nodediff that followed an edition of this first line, -1 none: one edition, however
// many copies of it there are, is followed by one nodediff only.
int FollowerOf(const String255 &line)
{
	for (std::size_t i = 0; i < EditionCount; ++i) {
		if (Editions[i].file.first_line == line && FollowedBy[i] >= 0) {
			return FollowedBy[i];
		}
	}
	return -1;
}

// An edition now on hand under the path's name, replacing an entry of that name (an
// edition of an earlier year with the same number); `written` when this run applied it.
void AddEdition(const String255 &path, const String255 &first_line, bool written)
{
	const ShortString<12> name = FileNameOf(path);
	std::size_t at = 0;
	while (at < EditionCount && Editions[at].file.name != name) {
		++at;
	}
	if (at == MaxEditions) {
		return;
	}
	if (at == EditionCount) {
		++EditionCount;
	}
	Editions[at] = Edition{};
	Editions[at].file.name = name;
	Editions[at].file.first_line = first_line;
	Editions[at].file.age =
	    AgeOfFirstLine(first_line, DayOfName(name.view().data(), name.size()));
	Editions[at].written = written;
	FollowedBy[at] = -1;
}

// The newest edition still on hand, by the age its first line gives; -1 when none is.
int NewestEdition()
{
	int newest = -1;
	for (std::size_t i = 0; i < EditionCount; ++i) {
		if (!Editions[i].gone &&
		    (newest < 0 || Editions[i].file.age >= Editions[newest].file.age)) {
			newest = static_cast<int>(i);
		}
	}
	return newest;
}

// The section's disposal of a nodediff used, whose edition OutputName is: the compile is
// owed, and the edition it followed, when asked and still there, is recorded to go once
// the compilers have succeeded (the mailer's index points at it until then); the mark is
// written before the inbound file it came in is deleted. An edition this run applied
// itself no processor has read, so no index points at it: it goes at once, and the
// compilers of a run that catches up on missed weeks find only the last edition beside
// the one they read before.
void Dispose(const DiffSectionRecord &section, const HeldDiff &d, int followed)
{
	const bool supersedes = section.KillOldList && followed >= 0 && !Editions[followed].gone;
	OweCompile(OutputName, supersedes ? EditionPath(Editions[followed]) : String255(),
	           supersedes && Editions[followed].written);
	if (supersedes) {
		Editions[followed].gone = true;
		if (Editions[followed].written) {
			const String255 path = EditionPath(Editions[followed]);
			dos::Delete(path.view());
			LogDeleted(path, "superseded by " + FileNameOf(OutputName).str() +
			                     " in this run, before any processor read it");
		}
	}
	if (section.KillDiff) {
		DeleteMatching(InboundDir + "\\" + d.inbound);
		LogDeleted(InboundDir + "\\" + d.inbound, "used");
	}
}

// True when the edition the nodediff would write is already there under its name, whole,
// with the first line the nodediff gives it: a run that ended after writing it, before
// disposing of the nodediff. An edition whose first line claims no checksum counts as whole
// when it stands under its name: the edition writer only ever renames complete files.
bool AlreadyApplied(const HeldDiff &d, const String255 &base)
{
	// A nodediff that keeps its first line makes nothing new.
	if (d.diff.gives.empty() || d.diff.gives == d.diff.first_line ||
	    MakeOutputName(d.path, InDirectory(NodelistDir, base)) != OutputNameCheck::Usable) {
		return false;
	}
	// One look, not the three tries of FileIsPresent: a missing edition is the usual case.
	const dos::Result<uint8_t> there = dos::GetAttributes(OutputName.view());
	if (!there.ok() || (there.value & dos::attr::Directory) != 0) {
		return false;
	}
	String255 first_line;
	const EditionState state = EditionFileState(OutputName, first_line);
	return state != EditionState::Damaged && first_line == d.diff.gives;
}

// The order of the sweep: by the age of the edition each nodediff makes (its own first
// line's age when that cannot be told, after those of the same age that can).
void ChainOrder(const HeldDiff *held, std::size_t count, uint16_t *order)
{
	for (std::size_t i = 0; i < count; ++i) {
		order[i] = static_cast<uint16_t>(i);
	}
	const auto key = [held](uint16_t i) {
		const ChainFile &f = held[i].diff;
		return f.gives_age >= 0 ? int64_t{f.gives_age} * 2 : int64_t{f.age} * 2 + 1;
	};
	std::stable_sort(order, order + count,
	                 [&key](uint16_t a, uint16_t b) { return key(a) < key(b); });
}

// Why nothing here has the first line of an unchained nodediff, for its line: an edition
// whose line ends are line feeds alone and whose first line then holds the nodediff's,
// else the newest edition (none when there is none). The nodediff's own line ends the
// reporter sees in its first line.
void NoteUnchained(HeldDiff &d)
{
	d.edition = ShortString<12>();
	d.reason = String255();
	const std::string line_then_lf = d.diff.first_line.str() + "\n";
	for (std::size_t i = 0; i < EditionCount; ++i) {
		if (!Editions[i].gone &&
		    Editions[i].file.first_line.view().starts_with(line_then_lf)) {
			d.edition = Editions[i].file.name;
			d.reason = Editions[i].file.first_line;
			return;
		}
	}
	const int newest = NewestEdition();
	if (newest >= 0) {
		d.edition = Editions[newest].file.name;
	}
}

// True when the nodediff came late: the newest edition here is newer, by the year and day
// of its first line, than the one the nodediff makes, or as new and whole (not one cut
// short that the nodediff would write again). That edition is noted for its line.
bool CameLate(HeldDiff &d)
{
	const int newest = NewestEdition();
	if (newest < 0 || !LeadsBack(Editions[newest].file.age, d.diff.gives_age)) {
		return false;
	}
	const ChainFile &e = Editions[newest].file;
	String255 first_line;
	if (e.age == d.diff.gives_age &&
	    EditionFileState(EditionPath(Editions[newest]), first_line) == EditionState::Damaged) {
		return false;
	}
	d.edition = e.name;
	d.reason = e.first_line;
	d.made_already = e.age == d.diff.gives_age;
	return true;
}

// A nodediff not needed: KillDiff deletes it, else it is remembered so that later runs
// pass over it.
void DisposeNotNeeded(const DiffSectionRecord &section, const HeldDiff &d)
{
	if (section.KillDiff) {
		DeleteMatching(InboundDir + "\\" + d.inbound);
		LogDeleted(InboundDir + "\\" + d.inbound, "not needed");
	} else {
		RememberNotNeeded(d.inbound);
	}
}

// Takes the nodediff's turn: already applied, applied, or why not. True when it was
// used now.
bool TakeTurn(const DiffSectionRecord &section, HeldDiff *held, uint16_t index,
              const String255 &base)
{
	HeldDiff &d = held[index];
	if (d.outcome != DiffOutcome::Waiting && d.outcome != DiffOutcome::Unchained) {
		return false;
	}
	// A nodediff never takes the list back to an older edition.
	if (LeadsBack(d.diff.age, d.diff.gives_age)) {
		d.outcome = DiffOutcome::Backwards;
		return false;
	}
	const int followed = EditionWithFirstLine(d.diff.first_line);
	if (AlreadyApplied(d, base)) {
		const String255 edition = OutputName;
		d.outcome = DiffOutcome::AlreadyApplied;
		d.edition = FileNameOf(edition);
		SayAlreadyApplied(d);
		AddEdition(edition, d.diff.gives, false);
		if (followed >= 0 && FollowedBy[followed] < 0) {
			FollowedBy[followed] = index;
		}
		Dispose(section, d, followed);
		return true;
	}
	// What an edition here is as new as already, or newer than, is not needed.
	if (CameLate(d)) {
		d.outcome = DiffOutcome::NotNeeded;
		return false;
	}
	if (followed < 0) {
		d.outcome = DiffOutcome::Unchained;
		return false;
	}
	const int rival = FollowerOf(d.diff.first_line);
	if (rival >= 0) {
		d.outcome = DiffOutcome::Rival;
		d.rival = rival;
		d.edition = Editions[followed].file.name;
		return false;
	}
	// Once the new edition has its name, the break waits until the nodediff and the
	// edition it supersedes are disposed of: a run ended in between would leave both.
	crt::HoldBreak();
	EditionVerification = section.NoVerify ? Verification::WarnOnly : Verification::Refuse;
	// An edition this run wrote itself is marked unread before the next one takes its name:
	// a run killed in between leaves the next run to delete it before the compilers run.
	const bool ahead = section.KillOldList && Editions[followed].written;
	if (ahead) {
		MarkUnreadAhead(EditionPath(Editions[followed]));
	}
	const bool applied = ApplyDiff(d.path, EditionPath(Editions[followed]));
	if (!applied && ahead) {
		ForgetAhead(EditionPath(Editions[followed]));
	}
	if (applied) {
		const String255 edition = OutputName;
		const String255 first_line = ReadFirstLine(edition);
		d.outcome = DiffOutcome::Applied;
		FollowedBy[followed] = index;
		ReportApplied(d.inbound, d.diff.name, EditionPath(Editions[followed]), edition,
		              first_line);
		AddEdition(edition, first_line, true);
		Dispose(section, d, followed);
	} else {
		d.outcome = DiffOutcome::Failed;
		d.reason = ApplyFailureReason(d.path, EditionPath(Editions[followed]), base);
	}
	crt::ReleaseBreak();
	return applied;
}

} // namespace

void ReadHeldDiff(HeldDiff &held)
{
	ChainFile &f = held.diff;
	f = ChainFile{};
	f.name = FileNameOf(held.path);
	f.first_line = ReadFirstLine(held.path);
	f.age = AgeOfFirstLine(f.first_line, -1);
	f.gives = FirstLineGivenBy(held.path, f.first_line);
	const int32_t day_of_name = DayOfName(f.name.view().data(), f.name.size());
	// A new first line without a day number, from a nodediff whose name gives none either:
	// its age cannot be told (and its edition has no number).
	f.gives_age = f.gives.empty() || (day_of_name < 0 && DayOfFirstLine(f.gives.view()) < 0)
	                  ? -1
	                  : AgeOfFirstLine(f.gives, day_of_name);
}

bool ApplyHeldDiffs(const DiffSectionRecord &section, HeldDiff *held, std::size_t count)
{
	if (count == 0) {
		return true;
	}
	const String255 base = NameWithoutExt(section.TargetList);
	ReadEditions(base);
	static uint16_t order[MaxHeldDiffs];
	ChainOrder(held, count, order);
	// In chain order one sweep takes them all; another is made only when the last one
	// made an edition that a nodediff passed over before needs (first lines without a
	// year, whose day numbers do not order across the year's end).
	for (bool progress = true; progress;) {
		progress = false;
		for (std::size_t k = 0; k < count; ++k) {
			progress = TakeTurn(section, held, order[k], base) || progress;
		}
	}
	bool all_used = true;
	for (std::size_t k = 0; k < count; ++k) {
		HeldDiff &d = held[order[k]];
		if (d.outcome == DiffOutcome::Applied || d.outcome == DiffOutcome::AlreadyApplied) {
			continue;
		}
		if (d.outcome == DiffOutcome::Unchained) {
			NoteUnchained(d);
		}
		SayDiffNotUsed(d, held);
		if (d.outcome == DiffOutcome::NotNeeded) {
			DisposeNotNeeded(section, d);
		} else {
			all_used = false;
		}
	}
	return all_used;
}
