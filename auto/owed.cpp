// The mark of a compile owed: read at the start of a run, written whole whenever a run
// installs an edition, settled after the compilers.
#include "auto/owed.h"

#include "apply/chain.h"
#include "apply/first_line.h"
#include "apply/run_files.h"
#include "auto/autorun.h"
#include "auto/config.h"
#include "auto/reasons.h"
#include "auto/remove_tree.h"
#include "auto/run_events.h"
#include "fileutil/replace.h"
#include "fileutil/strings.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"
#include "runlog/lines.h"
#include "runlog/runlog.h"

#include <cstddef>
#include <string>

namespace
{

// Editions waiting for the compile: one for each nodediff applied since the last compile
// that succeeded; beyond the table an edition is kept, never lost.
constexpr std::size_t MaxOwedEditions = 2 * MaxChainFiles;

constexpr std::string_view MarkHeading =
    "; Korvel: the nodelist compilers owe a run. Once they have all ended with exit status 0,\r\n"
    "; the superseded editions below are deleted and this file with them.\r\n";

// An entry marked so in the mark ("*" before its path) is an edition a run wrote and
// superseded itself before its processors ran: none of them ever read it.
constexpr char UnreadMark = '*';

bool Owed = false;
String255 OwedEditions[MaxOwedEditions];
bool OwedUnread[MaxOwedEditions];
std::size_t OwedCount = 0;

// Beside the lock, in the home (the root of a home that is a bare drive).
String255 MarkPath()
{
	return HomeDir + "\\" + String255(OwedMarkName);
}

bool SamePath(const String255 &a, const String255 &b)
{
	return UpperCase(a) == UpperCase(b);
}

void Forget(const String255 &path)
{
	std::size_t kept = 0;
	for (std::size_t i = 0; i < OwedCount; ++i) {
		if (!SamePath(OwedEditions[i], path)) {
			OwedUnread[kept] = OwedUnread[i];
			OwedEditions[kept++] = OwedEditions[i];
		}
	}
	OwedCount = kept;
}

// The names of the editions kept for the mailer, those already deleted left out.
std::string KeptNames()
{
	std::string names;
	for (std::size_t i = 0; i < OwedCount; ++i) {
		if (!OwedUnread[i]) {
			names += (names.empty() ? "" : ", ") + FileNameOf(OwedEditions[i]).str();
		}
	}
	return names;
}

// The mark's whole text: the heading, then one DOS path a line.
std::string MarkText()
{
	std::string text(MarkHeading);
	for (std::size_t i = 0; i < OwedCount; ++i) {
		if (OwedUnread[i]) {
			text += UnreadMark;
		}
		text += OwedEditions[i].str() + "\r\n";
	}
	return text;
}

// Writes the mark under a temporary name and renames it into place; false, the error
// taken, when it cannot be written whole.
bool WriteMark()
{
	const std::string text = MarkText();
	rtl::File file;
	String255 temp_name;
	if (CreateReplacement(MarkPath(), file, temp_name) != ReplaceStart::Started) {
		rtl::TakeIoError();
		return false;
	}
	uint32_t written = 0;
	rtl::BlockWrite(file, text.data(), static_cast<uint32_t>(text.size()), &written);
	const bool whole = rtl::TakeIoError() == 0 && written == text.size() &&
	                   CloseReplacement(file) && RenameReplacement(temp_name, MarkPath());
	if (!whole) {
		rtl::TakeIoError();
		DropReplacement(file, temp_name);
		rtl::TakeIoError();
	}
	return whole;
}

// The run cannot keep the compile owed: it stops before anything is deleted.
[[noreturn]] void MarkNotWritten()
{
	ErrorLine("  " + ShownPath(MarkPath()) +
	          " cannot be written: the compile owed would be forgotten! Nothing superseded "
	          "is deleted; the run stops.");
	SetRunOutcome("the mark of the compile owed cannot be written");
	ReturnHome();
	RemoveDirTree(WorkDir);
	rtl::Halt(ExitAutoNoMark);
}

// Lists the edition in place of an entry of its name; beyond the table it is kept, never
// lost.
void List(const String255 &edition, bool unread)
{
	Forget(edition);
	if (OwedCount < MaxOwedEditions) {
		OwedUnread[OwedCount] = unread;
		OwedEditions[OwedCount++] = edition;
	}
}

void WriteMarkOrStop()
{
	if (!WriteMark()) {
		MarkNotWritten();
	}
}

// An edition the mark lists is deleted only where editions are kept.
bool InNodelistDir(const String255 &path)
{
	return SamePath(InDirectory(NodelistDir, FileNameOf(path)), path);
}

// True when the nodelist directory holds an edition of the same name newer than the one at
// path (by the year and day of their first lines, or, where a first line gives no year, by
// the file's date): only then is it superseded. An entry of the mark never takes the
// newest edition, whatever stopped the run that wrote it.
bool NewerEditionStands(const String255 &path)
{
	static ChainFile editions[MaxChainFiles];
	std::size_t count = 0;
	bool more = false;
	const String255 name = UpperCase(FileNameOf(path));
	if (ReadNumberedFiles(NodelistDir, NameWithoutExt(name), editions, count, more) != 0) {
		return false;
	}
	const ChainFile *self = nullptr;
	for (std::size_t i = 0; i < count; ++i) {
		if (UpperCase(String255(editions[i].name.view())) == name) {
			self = &editions[i];
		}
	}
	if (self == nullptr) {
		return false;
	}
	for (std::size_t i = 0; i < count; ++i) {
		const ChainFile &other = editions[i];
		if (&other == self) {
			continue;
		}
		const bool dated = IsDatedAge(other.age) && IsDatedAge(self->age);
		if (dated ? IsNewer(other.age, self->age) : other.date_time > self->date_time) {
			return true;
		}
	}
	return false;
}

} // namespace

void ReadOwedMark()
{
	Owed = false;
	OwedCount = 0;
	const dos::Result<uint8_t> there = dos::GetAttributes(MarkPath().view());
	if (!there.ok()) {
		return;
	}
	Owed = true;
	rtl::TextFile file;
	rtl::Assign(file, MarkPath().view());
	file.line_feed_ends_line = true;
	rtl::Reset(file);
	if (file.mode != rtl::FileMode::Input) {
		rtl::TakeIoError();
		LogLine(LogMark::Warning, ShownPath(MarkPath()) +
		                              " cannot be read: the compile is owed, no superseded "
		                              "edition is known");
		return;
	}
	while (!rtl::Eof(file) && OwedCount < MaxOwedEditions) {
		String255 line;
		rtl::ReadLn(file, line);
		if (!line.empty() && line.At(1) != ';') {
			const bool unread = line.At(1) == UnreadMark;
			OwedUnread[OwedCount] = unread;
			OwedEditions[OwedCount++] =
			    unread ? String255(line.view().substr(1)) : line;
		}
	}
	rtl::Close(file);
	rtl::TakeIoError();
	// What the run that wrote the mark ended before deleting (killed right after the edition
	// that superseded it) no index points at: it goes now, so that the compilers never take
	// it for the newest edition. One that cannot be deleted waits for the compile.
	for (std::size_t i = 0; i < OwedCount; ++i) {
		if (!OwedUnread[i] || !InNodelistDir(OwedEditions[i])) {
			continue;
		}
		// Gone already: nothing to delete, and never named as kept.
		if (!dos::GetAttributes(OwedEditions[i].view()).ok()) {
			continue;
		}
		// Marked ahead of an application that never finished: it is still the newest.
		if (!NewerEditionStands(OwedEditions[i])) {
			OwedUnread[i] = false;
			continue;
		}
		const dos::Error e = dos::Delete(OwedEditions[i].view());
		if (e == dos::Error::None) {
			LogDeleted(OwedEditions[i],
			           "superseded in an earlier run before any processor read it");
		} else if (e != dos::Error::FileNotFound) {
			OwedUnread[i] = false;
		}
	}
	const std::string listed = KeptNames();
	LogLine(LogMark::Event, "an earlier run owes the compile: " + ShownPath(MarkPath()) +
	                            " stands; the processors run" +
	                            (listed.empty() ? std::string()
	                                            : ", and " + listed +
	                                                  " goes once they have succeeded"));
}

bool CompileOwed()
{
	return Owed;
}

void OweCompile(const String255 &installed, const String255 &superseded, bool unread)
{
	Forget(installed);
	if (!superseded.empty() && !SamePath(superseded, installed)) {
		List(superseded, unread);
	}
	WriteMarkOrStop();
	Owed = true;
	LogLine(LogMark::Detail, "compile owed for " + FileNameOf(installed).str() +
	                             (superseded.empty()
	                                  ? std::string()
	                                  : "; " + ShownPath(superseded) +
	                                        " goes once the processors have succeeded"));
}

bool SettleOwedCompile(bool compilers_succeeded)
{
	if (!Owed) {
		return true;
	}
	if (!compilers_succeeded) {
		const std::string kept = KeptNames();
		ErrorLine(kept.empty()
		              ? "  A processor failed: the next run compiles again."
		              : "  A processor failed: " + kept +
		                    " kept for the mailer; the next run compiles again.");
		LogLine(LogMark::Failure, "the compile stays owed: " + ShownPath(MarkPath()) + " kept");
		return true;
	}
	for (std::size_t i = 0; i < OwedCount; ++i) {
		if (!InNodelistDir(OwedEditions[i])) {
			LogLine(LogMark::Warning, ShownPath(OwedEditions[i]) +
			                              " not deleted: it is not in the nodelist directory");
			continue;
		}
		if (!dos::GetAttributes(OwedEditions[i].view()).ok()) {
			continue; // gone already
		}
		if (!NewerEditionStands(OwedEditions[i])) {
			LogLine(LogMark::Warning, ShownPath(OwedEditions[i]) +
			                              " not deleted: no newer edition stands beside it");
			continue;
		}
		// One file by its name: the mark's lines are never patterns.
		if (dos::Delete(OwedEditions[i].view()) != dos::Error::FileNotFound) {
			LogDeleted(OwedEditions[i], "superseded, and the processors have succeeded");
		}
	}
	OwedCount = 0;
	const dos::Error e = dos::Delete(MarkPath().view());
	if (e != dos::Error::None && e != dos::Error::FileNotFound) {
		ErrorLine("  " + ShownPath(MarkPath()) + " cannot be deleted! The next run compiles again.");
		return false;
	}
	Owed = false;
	LogLine(LogMark::Event, "the compile owed is done: " + ShownPath(MarkPath()) + " removed");
	return true;
}

void MarkUnreadAhead(const String255 &edition)
{
	List(edition, true);
	WriteMarkOrStop();
}

void ForgetAhead(const String255 &edition)
{
	Forget(edition);
	// Should the mark keep the entry, it does no harm: an entry never takes the newest
	// edition.
	WriteMark();
}
