// The automatic run: sections, inbound files, their disposal and the processor runs.
#include "auto/autorun.h"

#include "apply/applier.h"
#include "apply/names.h"
#include "apply/select.h"
#include "apply/verify.h"
#include "auto/archive.h"
#include "auto/config.h"
#include "auto/remove_tree.h"
#include "auto/service.h"
#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"

bool ArchiveFound = false;

namespace
{

// What became of the one file of the work directory that is used.
enum class Disposal : uint8_t {
	Used,     // applied, copied or taken into the nodelist directory
	Failed,   // the application or the copy failed (the applier said why)
	Nothing,  // the work directory held no file
	NotPlain, // the file is a link or no regular file, and is never used
};

// One light-red line, the colour set back to light grey after it.
void ErrorLine(const String255 &text)
{
	crt::TextColor(crt::LightRed);
	crt::WriteLn(text.view());
	crt::TextColor(crt::LightGray);
}

// A bare drive ("C:", the home of a program in a root directory) as the path of that
// root, so that making it current leaves no other directory of the drive current: the
// work directory could not be removed at the end otherwise.
String255 RootedDir(const String255 &dir)
{
	return dir.size() == 2 && dir.At(2) == ':' ? dir + "\\" : dir;
}

String255 InWorkDir(const String255 &name)
{
	return WorkDir + "\\" + name;
}

// Deletes every file left in the work directory.
void EmptyWorkDir()
{
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst((WorkDir + "\\*.*").view(), dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		DeleteMatching(InWorkDir(r.Name()));
	}
}

// Uses the first file the work directory shows, as the section says, and deletes it.
Disposal UseUnpackedFile(const DiffSectionRecord &section)
{
	dos::SearchRecord r;
	if (dos::FindFirst((WorkDir + "\\*.*").view(), dos::FileSearchMask, r) !=
	    dos::Error::None) {
		return Disposal::Nothing;
	}
	const String255 name = r.Name();
	const String255 path = InWorkDir(name);
	// Files come from other systems: a link could lead a copy or an application to any
	// file of this one.
	if (!dos::IsPlainHostFile(path.view())) {
		return Disposal::NotPlain;
	}
	bool done = false;
	if (section.DiffFile) {
		SelectNewestTargetList(NameWithoutExt(section.TargetList));
		EditionVerification =
		    section.NoVerify ? Verification::WarnOnly : Verification::Refuse;
		done = ApplyDiff(path, ListName);
		if (done && section.KillOldList) {
			DeleteMatching(ListName);
		}
		if (done) {
			DeleteMatching(path);
		}
	} else if (!section.CopyTo.empty()) {
		done = PlainCopy(path, section.CopyTo);
		DeleteMatching(path);
	} else {
		done = VerifiedCopy(name, WorkDir, NodelistDir);
		DeleteMatching(path);
	}
	return done ? Disposal::Used : Disposal::Failed;
}

// Handles one inbound file of a section; true when its content was used.
bool ProcessInboundFile(const DiffSectionRecord &section, const String255 &name)
{
	crt::WriteLn(("Found nodelist archive: " + name).view());
	ArchiveFound = true;
	// A copy that never verified is not used, and the inbound file stays for the next run.
	if (!VerifiedCopy(name, InboundDir, WorkDir)) {
		DeleteMatching(InWorkDir(name));
		ErrorLine("  Copy of " + name + " failed! Kept in the inbound directory.");
		return false;
	}
	MakeCurrentDir(WorkDir);
	const ShortString<3> type = DetectArchiveType(InWorkDir(name));
	// What an archiver stopped halfway left is never used.
	const bool extracted = type.empty() || ExtractArchive(name, type);
	ReturnHome();
	const Disposal disposal = extracted ? UseUnpackedFile(section) : Disposal::Failed;
	if (disposal == Disposal::Used) {
		if (section.KillDiff) {
			DeleteMatching(InboundDir + "\\" + name);
		}
	} else if (disposal == Disposal::NotPlain) {
		ErrorLine("  " + name +
		          " unpacked to no plain file! Kept in the inbound directory.");
	} else {
		ErrorLine("  " + name + " not used! Kept in the inbound directory.");
	}
	EmptyWorkDir();
	return disposal == Disposal::Used;
}

// Every inbound file that matches the section, in the directory's order; true when all
// of them were used.
bool ProcessSection(const DiffSectionRecord &section)
{
	bool all_used = true;
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst((InboundDir + "\\" + section.InboundName).view(),
	                                   dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		all_used = ProcessInboundFile(section, r.Name()) && all_used;
	}
	return all_used;
}

// False when the processor ran too long and was stopped.
// Runs one processor in its directory. Its outcome is shown, never turned into the run's
// exit code: that tells what became of the files found.
void RunProcessor(const String255 &command)
{
	MakeCurrentDir(ProcessorDirectory(command));
	if (!RunThroughInterpreter(command)) {
		SayChildStopped("Processor " + command);
	}
	ReturnHome();
}

} // namespace

void ReturnHome()
{
	MakeCurrentDir(RootedDir(HomeDir));
}

void MakeCurrentDir(const String255 &path)
{
	rtl::ChDir(path.view());
	rtl::CheckIo();
}

String255 ProcessorDirectory(const String255 &command)
{
	String255 program = command;
	for (std::size_t i = 1; i <= command.size(); ++i) {
		if (command.At(i) == ' ' || command.At(i) == '\t') {
			program.SetLength(i - 1);
			break;
		}
	}
	String255 dir = DirectoryOf(program);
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
	if (!ReadConfiguration()) {
		ErrorLine("  Korvel CFG File: KORVEL.CFG not found!");
		crt::WriteLn();
		crt::WriteLn("Done!");
		rtl::Halt(ExitAutoNoConfig);
	}
	// What an interrupted run left in the work directory must never be taken for a file
	// of this run.
	RemoveDirTree(WorkDir);
	MakeDirChain(WorkDir);
	ArchiveFound = false;
	int exit_code = ExitAutoDone;
	if (SectionCount > 0) {
		if (!ArchiverFilesPresent()) {
			crt::TextColor(crt::LightRed);
			crt::WriteLn("  Archiver data files not found!");
			crt::WriteLn();
			crt::TextColor(crt::LightGray);
			exit_code = ExitAutoNoArchivers;
		} else {
			const uint16_t count = SectionCount;
			for (uint16_t i = 0; i < count; ++i) {
				if (!ProcessSection(DiffSection[i])) {
					exit_code = ExitAutoFileUnused;
				}
			}
		}
	}
	if (ProcessorCount > 0 && ArchiveFound) {
		crt::ClrScr();
		for (uint16_t j = 0; j < ProcessorCount; ++j) {
			RunProcessor(ProcessorCommands[j]);
		}
	}
	RemoveDirTree(WorkDir);
	if (ArchiveFound) {
		crt::WriteLn();
	}
	crt::WriteLn("Done!");
	rtl::Halt(exit_code);
}
