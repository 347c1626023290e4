// The automatic run: sections, inbound files, their disposal and the processor runs.
#include "auto/autorun.h"

#include "apply/chain.h"
#include "apply/first_line.h"
#include "apply/run_files.h"
#include "auto/archive.h"
#include "auto/config.h"
#include "auto/full_list.h"
#include "auto/held_diffs.h"
#include "auto/late.h"
#include "auto/owed.h"
#include "auto/reasons.h"
#include "auto/refused.h"
#include "auto/remove_tree.h"
#include "auto/run_events.h"
#include "auto/run_report.h"
#include "auto/unattended.h"
#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/replace.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/host/child_output.h"
#include "platform/rtl/rtl.h"
#include "runlog/runlog.h"

#include <string>

bool ArchiveFound = false;

namespace
{

// Unusable files one nodediff section examines in a run; the rest wait for the next run.
constexpr uint32_t MaxUnusableFiles = 4096;

// A bare drive ("C:", the home of a program in a root directory) as the path of that
// root, so that making it current leaves no other directory of the drive current: the
// work directory could not be removed at the end otherwise.
String255 RootedDir(const String255 &dir)
{
	return dir.size() == 2 && dir.At(2) == ':' ? dir + "\\" : dir;
}

String255 InWorkDir(const String255 &name)
{
	return InDirectory(WorkDir, name);
}

// Removes everything left in the work directory, read-only files and subdirectories too:
// whatever stayed could be taken for the next file's.
void EmptyWorkDir()
{
	EmptyDirTree(WorkDir);
}

// Where COPYTO sends the unpacked file: the path as given, or, when it names a directory
// (one that exists, or any value ending in a backslash), that directory under the file's
// own name.
String255 CopyDestination(const String255 &copy_to, const String255 &name)
{
	String255 dir = copy_to;
	if (dir.At(dir.size()) != '\\') {
		const dos::Result<uint8_t> a = dos::GetAttributes(copy_to.view());
		if (!a.ok() || (a.value & dos::attr::Directory) == 0) {
			return copy_to;
		}
		dir.Append('\\');
	}
	return dir + name;
}

// The first file dir shows, the one that is used: its path, Used; Nothing, DeviceName or
// NotPlain.
Disposal FirstUnpackedFile(const String255 &dir, String255 &path)
{
	dos::SearchRecord r;
	if (dos::FindFirst((dir + "\\*.*").view(), dos::FileSearchMask, r) != dos::Error::None) {
		return Disposal::Nothing;
	}
	path = InDirectory(dir, r.Name());
	// On DOS the name reaches the device: NUL reads nothing, CON waits on the console.
	if (IsDosDeviceName(r.Name())) {
		return Disposal::DeviceName;
	}
	// Files come from other systems: a link could lead a copy or an application to any
	// file of this one.
	return dos::IsPlainHostFile(path.view()) ? Disposal::Used : Disposal::NotPlain;
}

// Copies the unpacked file where the section says, or into the nodelist directory, and
// deletes it; copy_dest is where it went, or the unpacked file's name when that is a DOS
// device's.
Disposal UseUnpackedFile(const DiffSectionRecord &section, const String255 &inbound,
                         String255 &copy_dest)
{
	String255 path;
	const Disposal found = FirstUnpackedFile(WorkDir, path);
	if (found != Disposal::Used) {
		copy_dest = found == Disposal::DeviceName ? FileNameOf(path) : String255();
		return found;
	}
	const String255 name = FileNameOf(path);
	LogUnpacked(inbound, name);
	bool done = false;
	if (!section.CopyTo.empty()) {
		copy_dest = CopyDestination(section.CopyTo, name);
		done = PlainCopy(path, copy_dest);
	} else {
		copy_dest = NodelistDir + "\\" + name;
		if (!FullListTakes(section, path, copy_dest, inbound)) {
			DeleteMatching(path);
			return Disposal::Refused;
		}
		done = VerifiedCopy(name, WorkDir, NodelistDir);
	}
	DeleteMatching(path);
	if (done && section.CopyTo.empty()) {
		OweCompile(copy_dest, String255()); // a new list for the compilers
	}
	const Disposal disposal = done ? Disposal::Used : Disposal::CopyFailed;
	SayCopiedOut(inbound, name, copy_dest, section.CopyTo.empty(), disposal);
	return disposal;
}

// Makes every file dir holds no more readable than source.
void LimitMembersReaders(const String255 &dir, const String255 &source)
{
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst((dir + "\\*.*").view(), dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		dos::LimitReadersTo(InDirectory(dir, r.Name()).view(), source.view());
	}
}

// Copies the inbound file into dir (the work directory or one of its subdirectories) and
// makes dir current.
CopyIn CopyInboundFile(const String255 &name, const String255 &dir)
{
	const String255 inbound = InboundDir + "\\" + name;
	// Neither is ever opened: a link would lead the copy to a file of this system (one
	// that may be readable by this run alone), a device name to the device.
	if (IsDosDeviceName(name)) {
		return CopyIn::DeviceName;
	}
	if (!dos::IsPlainHostFile(inbound.view())) {
		return CopyIn::Link;
	}
	// A copy that never verified is not used, and the inbound file stays for the next run.
	// A link put in its place after the check is not followed either.
	dos::RefuseLinkedOpens(true);
	const bool copied = VerifiedCopy(name, InboundDir, dir, CopyKeep::Scratch);
	dos::RefuseLinkedOpens(false);
	if (!copied) {
		return CopyIn::Failed;
	}
	return MakeCurrentDir(dir) ? CopyIn::Copied : CopyIn::DirNotEntered;
}

// The archive type of the copy in dir into type: empty for a file used as it is.
Recognition RecogniseFile(const String255 &name, const String255 &dir, ShortString<3> &type)
{
	type = DetectArchiveType(InDirectory(dir, name));
	if (rtl::TakeIoError() != 0) {
		return Recognition::Unreadable;
	}
	// A file named as an archive is one: used raw it would be taken for the list itself.
	if (type.empty() && HasArchiveName(name)) {
		return Recognition::UnknownArchive;
	}
	return Recognition::Known;
}

// Unpacks the archive copy in dir; record says how its archiver ran. True when what it
// wrote can be used.
bool UnpackArchive(const String255 &name, const String255 &dir, const ShortString<3> &type,
                   ExtractRecord &record)
{
	record = ExtractArchive(dir, name, type);
	if (record.Result != Extraction::Done) {
		return false;
	}
	// What the archiver wrote is no more readable than the file it came in.
	LimitMembersReaders(dir, InboundDir + "\\" + name);
	// Whatever a full disk let it write is cut short.
	return !ArchiverSaysDiskFull(record.Command, record.Status);
}

// The inbound file, copied into dir, unpacked there when it is an archive; false, with a
// line saying why, when it cannot be used as far as that. Each step returns what it did
// and the reporter says it; the line that the file was found comes first.
bool UnpackInboundFile(const String255 &name, const String255 &dir)
{
	ArchiveFound = true;
	SayFound(name);
	const CopyIn copy = CopyInboundFile(name, dir);
	SayCopyIn(name, dir, copy);
	if (copy != CopyIn::Copied) {
		return false;
	}
	ShortString<3> type;
	const Recognition recognised = RecogniseFile(name, dir, type);
	SayRecognised(name, type, recognised);
	if (recognised != Recognition::Known || type.empty()) {
		return recognised == Recognition::Known;
	}
	ExtractRecord extraction;
	const bool unpacked = UnpackArchive(name, dir, type, extraction);
	SayExtraction(name, type, extraction, unpacked);
	return unpacked;
}

// Handles one inbound file of a section that copies what it unpacks; true when its content
// was used. Whatever fails fails this file alone: it stays in the inbound directory and the
// run goes on.
bool ProcessInboundFile(const DiffSectionRecord &section, const String255 &name)
{
	const bool unpacked = UnpackInboundFile(name, WorkDir);
	ReturnHome();
	Disposal disposal = Disposal::Failed;
	String255 copy_dest;
	if (unpacked) {
		disposal = UseUnpackedFile(section, name, copy_dest);
		if (disposal == Disposal::Used && section.KillDiff) {
			DeleteMatching(InboundDir + "\\" + name);
			LogDeleted(InboundDir + "\\" + name, "used");
		}
	}
	SayFileEnd(name, disposal, copy_dest);
	EmptyWorkDir();
	return disposal == Disposal::Used;
}

// Whether more than one inbound file matches the pattern.
bool SeveralMatch(const String255 &pattern)
{
	dos::SearchRecord r;
	return dos::FindFirst(pattern.view(), dos::FileSearchMask, r) == dos::Error::None &&
	       dos::FindNext(r) == dos::Error::None;
}

// How likely a held nodediff is to be used, for the room of the table: 2 when an edition
// on hand or another held nodediff makes its first line, 1 when that line is at least an
// edition's and the nodediff makes one, 0 otherwise (no nodediff at all).
int Promise(const HeldDiff &d, const HeldDiff *held, std::size_t count,
            const ChainFile *editions, std::size_t edition_count)
{
	for (std::size_t i = 0; i < edition_count; ++i) {
		if (editions[i].first_line == d.diff.first_line) {
			return 2;
		}
	}
	for (std::size_t i = 0; i < count; ++i) {
		if (&held[i] != &d && held[i].diff.gives == d.diff.first_line) {
			return 2;
		}
	}
	return DayOfFirstLine(d.diff.first_line.view()) >= 0 && !d.diff.gives.empty() ? 1 : 0;
}

// A held nodediff given up for one more likely to be used, or a candidate refused: its
// line, and it is kept. found is the candidate's search record, or null.
void RefuseHeld(const HeldDiff &d, const dos::SearchRecord *found = nullptr)
{
	SayHeldRefused(d.diff.name, d.diff.first_line, d.inbound);
	if (found != nullptr) {
		NoteRefused(*found);
	} else {
		NoteRefused(d.inbound);
	}
	EmptyDirTree(DirectoryOf(d.path));
}

// The files of one nodediff section being gathered.
struct Gathering {
	std::size_t count = 0;     // held
	uint32_t unusable = 0;     // refused so far
	uint32_t waiting = 0;      // left for the next run
	uint32_t dirs = 0;         // subdirectories of the work directory given out
	bool alone = false;        // the only file: unpacked in the work directory itself
	bool all_used = true;
	bool editions_read = false;
	std::size_t edition_count = 0;
	// Once the table is full: the held one least likely to be used and how likely, found
	// again only when the table changes.
	bool worst_known = false;
	int worst = -1;
	int worst_promise = 3;
};

// Gives the candidate the table's room: a free slot, else the slot of the held nodediff
// least likely to be used when the candidate is more likely; else the candidate is
// refused (no nodediff) or waits for the next run (the table is full of likely ones).
void Hold(const DiffSectionRecord &section, HeldDiff *held, HeldDiff &candidate,
          const dos::SearchRecord &found, Gathering &g)
{
	if (g.count < MaxHeldDiffs) {
		held[g.count++] = candidate;
		return;
	}
	static ChainFile editions[MaxChainFiles];
	if (!g.editions_read) {
		bool more = false;
		ReadNumberedFiles(NodelistDir, NameWithoutExt(section.TargetList), editions,
		                  g.edition_count, more);
		g.editions_read = true;
	}
	if (!g.worst_known) {
		g.worst = -1;
		g.worst_promise = 3;
		for (std::size_t i = 0; i < g.count; ++i) {
			const int p = Promise(held[i], held, g.count, editions, g.edition_count);
			if (p < g.worst_promise) {
				g.worst = static_cast<int>(i);
				g.worst_promise = p;
			}
		}
		g.worst_known = true;
	}
	const int promise = Promise(candidate, held, g.count, editions, g.edition_count);
	if (g.worst >= 0 && g.worst_promise < promise) {
		RefuseHeld(held[g.worst]);
		++g.unusable;
		g.all_used = false;
		held[g.worst] = candidate;
		g.worst_known = false;
	} else if (promise == 0) {
		RefuseHeld(candidate, &found);
		++g.unusable;
		g.all_used = false;
	} else {
		EmptyDirTree(DirectoryOf(candidate.path));
		CountWaiting();
		++g.waiting;
	}
}

// Unpacks one inbound file of a nodediff section and holds it for its turn, or says why
// it cannot be used.
void GatherFile(const DiffSectionRecord &section, HeldDiff *held,
                const dos::SearchRecord &found_as, Gathering &g)
{
	const String255 name = found_as.Name();
	const String255 dir =
	    g.alone ? WorkDir : InWorkDir(String255(std::to_string(g.dirs + 1)));
	if (!g.alone) {
		MakeDirChain(dir);
	}
	String255 path;
	Disposal found = Disposal::Failed;
	const bool unpacked = UnpackInboundFile(name, dir);
	ReturnHome();
	if (unpacked) {
		found = FirstUnpackedFile(dir, path);
	}
	g.alone = false;
	if (found != Disposal::Used) {
		SayFileEnd(name, found,
		           found == Disposal::DeviceName ? FileNameOf(path) : String255());
		EmptyDirTree(dir);
		NoteRefused(found_as);
		++g.unusable;
		g.all_used = false;
		return;
	}
	++g.dirs;
	// What the unpacking noted matters no more: the application gives its own reason.
	LogUnpacked(name, FileNameOf(path));
	ForgetFileCauses();
	static HeldDiff candidate;
	candidate = HeldDiff{};
	candidate.inbound = name;
	candidate.path = path;
	ReadHeldDiff(candidate);
	Hold(section, held, candidate, found_as, g);
}

// Every inbound file of a nodediff section is unpacked first, then they are applied in the
// order their first lines show they chain in. True when all of them were used. Files that
// are several each get a subdirectory of the work directory of their own; a file alone (the
// weekly case) is unpacked in the work directory itself, which saves making and removing a
// directory. Files refused by the run before, unchanged, come after the others; only files
// that cannot be used count towards the run's limit, so that no flood of them keeps a
// usable one waiting.
bool ProcessDiffSection(const DiffSectionRecord &section)
{
	static HeldDiff held[MaxHeldDiffs];
	const String255 pattern = InboundDir + "\\" + section.InboundName;
	Gathering g;
	// A file that arrives meanwhile goes into a subdirectory, as if there had been several.
	g.alone = !SeveralMatch(pattern);
	for (const bool refused_before : {false, true}) {
		dos::SearchRecord r;
		for (dos::Error e = dos::FindFirst(pattern.view(), dos::FileSearchMask, r);
		     e == dos::Error::None; e = dos::FindNext(r)) {
			if (RefusedBefore(r) != refused_before) {
				continue;
			}
			// A late nodediff said before is not unpacked again.
			if (PassOverNotNeeded(section, r)) {
				continue;
			}
			if (g.unusable >= MaxUnusableFiles) {
				++g.waiting;
				continue;
			}
			GatherFile(section, held, r, g);
		}
	}
	bool all_used = ApplyHeldDiffs(section, held, g.count) && g.all_used;
	for (std::size_t i = 0; i < g.count; ++i) {
		// A late nodediff is no refusal: KORVEL.LAT remembers it.
		if (held[i].outcome != DiffOutcome::Applied &&
		    held[i].outcome != DiffOutcome::AlreadyApplied &&
		    held[i].outcome != DiffOutcome::NotNeeded) {
			NoteRefused(held[i].inbound);
		}
	}
	if (g.waiting > 0) {
		SayLeftForNextRun(g.waiting, section.InboundName);
		all_used = false;
	}
	EmptyWorkDir();
	return all_used;
}

// Every inbound file that matches the section; true when all of them were used.
bool ProcessSection(const DiffSectionRecord &section)
{
	if (section.DiffFile) {
		return ProcessDiffSection(section);
	}
	bool all_used = true;
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst((InboundDir + "\\" + section.InboundName).view(),
	                                   dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		all_used = ProcessInboundFile(section, r.Name()) && all_used;
	}
	return all_used;
}

// Runs one processor in its directory dir, which it leaves current when it could enter it;
// how it ended.
ProcessorRun RunProcessor(const String255 &command, const String255 &dir)
{
	if (!MakeCurrentDir(dir)) {
		return {ProcessorEnd::NoDirectory, 0};
	}
	platform::KeepChildOutput(true);
	const int16_t status = RunThroughInterpreter(command);
	platform::KeepChildOutput(false);
	if (LastChildRanTooLong()) {
		return {ProcessorEnd::Stopped, status};
	}
	// Looked for in the processor's directory, as the interpreter did.
	if (status != 0 && !CommandProgramFound(command)) {
		return {ProcessorEnd::NotFound, status};
	}
	return {ProcessorEnd::Ended, status};
}

// Runs the processors one after the other, each said in its directory; one that cannot be
// started, fails or ran too long and was stopped does not keep the next from running.
// True when each ended with exit status 0.
bool RunProcessors()
{
	bool compiled = true;
	for (uint16_t j = 0; j < ProcessorCount; ++j) {
		const String255 &command = ProcessorCommands[j];
		const String255 dir = ProcessorDirectory(command);
		const ProcessorRun run = RunProcessor(command, dir);
		SayProcessorRun(command, dir, run);
		ReturnHome();
		compiled = run.end == ProcessorEnd::Ended && run.status == 0 && compiled;
	}
	return compiled;
}

// Removes the temporary editions and copies that a run ended by SIGKILL or a power cut
// left beside the files it wrote (the nodelist directory, the COPYTO directories, and
// the home's KORVEL.OWE, KORVEL.RPT, KORVEL.LAT and KORVEL.REF): with the lock held, no
// other run can be writing one. One log line says how many went.
void SweepStaleTemporaries()
{
	if (!HoldsRunLock()) {
		return;
	}
	// Only the names Korvel writes: the mailer's compilers and other programs keep files
	// of their own in these directories.
	uint32_t removed = SweepReplacements(NodelistDir, "NODELIST") + SweepReplacements(HomeDir, "KORVEL");
	for (uint16_t i = 0; i < SectionCount; ++i) {
		const DiffSectionRecord &section = DiffSection[i];
		const String255 target = NameWithoutExt(UpperCase(section.TargetList));
		if (section.DiffFile && !target.empty() && target != "NODELIST") {
			removed += SweepReplacements(NodelistDir, target.view());
		}
		if (section.CopyTo.empty() || section.DiffFile) {
			continue;
		}
		// A name without a directory is written in the home.
		const String255 dest = CopyDestination(section.CopyTo, "X");
		const String255 dir = DirectoryOf(dest).empty() ? HomeDir : DirectoryOf(dest);
		if (FileNameOf(dest) != "X") {
			removed += SweepReplacements(dir, NameWithoutExt(FileNameOf(dest)).view());
		} else if (!DirectoryOf(dest).empty()) {
			// A directory COPYTO names takes every file under its own name.
			removed += SweepReplacements(dir);
		}
	}
	if (removed > 0) {
		LogSwept(removed);
	}
}

// The end of a run that read no usable configuration: nothing else was done.
[[noreturn]] void EndEarly(int exit_code)
{
	crt::WriteLn();
	crt::WriteLn("Done!");
	rtl::Halt(exit_code);
}

} // namespace

void ReturnHome()
{
	// Should the home be gone, the root of its drive: the work directory is never left
	// current.
	if (!MakeCurrentDir(RootedDir(HomeDir))) {
		MakeCurrentDir(HomeDir.size() >= 2 && HomeDir.At(2) == ':'
		                   ? String255(HomeDir.view().substr(0, 2)) + "\\"
		                   : String255("\\"));
	}
}

bool MakeCurrentDir(const String255 &path)
{
	rtl::ChDir(path.view());
	return rtl::TakeIoError() == 0;
}

String255 ProcessorDirectory(const String255 &command)
{
	String255 dir = DirectoryOf(CommandProgram(command));
	if (dir.empty()) {
		return RootedDir(HomeDir);
	}
	// A root directory ("\", "C:\") keeps its backslash: the directory is that root.
	if (dir != "\\" && !(dir.size() == 3 && dir.At(2) == ':')) {
		dir.SetLength(dir.size() - 1);
	}
	return dir;
}

void AutoRun()
{
	StartUnattendedRun();
	const ConfigRead read = ReadConfiguration();
	if (read != ConfigRead::Read) {
		SayConfigRead(read);
		EndEarly(read == ConfigRead::NoWorkDir ? ExitAutoNoWorkDir : ExitAutoNoConfig);
	}
	SweepStaleTemporaries();
	ReadOwedMark();
	ArchiveFound = false;
	BeginRunReport();
	int exit_code = ExitAutoDone;
	if (SectionCount > 0) {
		if (!ArchiverFilesPresent()) {
			SayNoArchivers();
			exit_code = ExitAutoNoArchivers;
		} else {
			const uint16_t count = SectionCount;
			for (uint16_t i = 0; i < count; ++i) {
				if (!ProcessSection(DiffSection[i])) {
					exit_code = ExitAutoFileUnused;
				}
			}
			SaveNotNeeded();
		}
	}
	// A compile owed by an earlier run is made up for, even when nothing new came.
	bool compiled = true;
	const bool run_processors = ProcessorCount > 0 && (ArchiveFound || CompileOwed());
	if (run_processors) {
		crt::ClrScr();
	}
	// Before the processors, so that one of them can post it; a warning that it could
	// not be written stays on the screen above them.
	if (ArchiveFound || run_processors) {
		WriteRunReport();
	}
	if (run_processors) {
		compiled = RunProcessors();
		WriteRunReportAfterProcessors();
	}
	const bool settled = SettleOwedCompile(compiled);
	if (!compiled) {
		exit_code = ExitAutoProcessorFailed;
	} else if (!settled) {
		exit_code = ExitAutoNoMark;
	}
	SaveRefused();
	RemoveDirTree(WorkDir);
	if (ArchiveFound) {
		crt::WriteLn();
	}
	crt::WriteLn("Done!");
	SetAutoOutcome(exit_code);
	rtl::Halt(exit_code);
}
