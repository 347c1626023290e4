// The automatic run: sections, inbound files, their disposal and the processor runs.
#include "auto/autorun.h"

#include "apply/names.h"
#include "auto/archive.h"
#include "auto/chain.h"
#include "auto/config.h"
#include "auto/remove_tree.h"
#include "auto/service.h"
#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/dos.h"
#include "platform/rtl/rtl.h"

#include <string>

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

String255 InDir(const String255 &dir, const String255 &name)
{
	return dir + "\\" + name;
}

String255 InWorkDir(const String255 &name)
{
	return InDir(WorkDir, name);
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

// Copies the inbound file into dir and unpacks it there when it is an archive; false when
// the copy failed, which is said.
bool Unpack(const String255 &name, const String255 &dir)
{
	crt::WriteLn(("Found nodelist archive: " + name).view());
	ArchiveFound = true;
	// A copy that never verified is not used, and the inbound file stays for the next run.
	if (!VerifiedCopy(name, InboundDir, dir)) {
		DeleteMatching(InDir(dir, name));
		ErrorLine("  Copy of " + name + " failed! Kept in the inbound directory.");
		return false;
	}
	MakeCurrentDir(dir);
	const ShortString<3> type = DetectArchiveType(InDir(dir, name));
	// What an archiver stopped halfway left is never used.
	const bool extracted = type.empty() || ExtractArchive(dir, name, type);
	ReturnHome();
	if (!extracted) {
		ErrorLine("  " + name + " not used! Kept in the inbound directory.");
	}
	return extracted;
}

// The first file dir shows, the one that is used: its path, Used; Nothing or NotPlain.
Disposal FirstUnpackedFile(const String255 &dir, String255 &path)
{
	dos::SearchRecord r;
	if (dos::FindFirst((dir + "\\*.*").view(), dos::FileSearchMask, r) != dos::Error::None) {
		return Disposal::Nothing;
	}
	path = InDir(dir, r.Name());
	// Files come from other systems: a link could lead a copy or an application to any
	// file of this one.
	return dos::IsPlainHostFile(path.view()) ? Disposal::Used : Disposal::NotPlain;
}

// The line for an inbound file whose content was not used.
void SayNotUsed(const String255 &name, Disposal disposal)
{
	if (disposal == Disposal::NotPlain) {
		ErrorLine("  " + name +
		          " unpacked to no plain file! Kept in the inbound directory.");
	} else {
		ErrorLine("  " + name + " not used! Kept in the inbound directory.");
	}
}

// Copies the unpacked file where the section says, or into the nodelist directory, and
// deletes it.
Disposal UseUnpackedFile(const DiffSectionRecord &section)
{
	String255 path;
	const Disposal found = FirstUnpackedFile(WorkDir, path);
	if (found != Disposal::Used) {
		return found;
	}
	const bool done = !section.CopyTo.empty()
	                      ? PlainCopy(path, section.CopyTo)
	                      : VerifiedCopy(FileNameOf(path), WorkDir, NodelistDir);
	DeleteMatching(path);
	return done ? Disposal::Used : Disposal::Failed;
}

// Handles one inbound file of a section that copies what it unpacks; true when its content
// was used.
bool ProcessInboundFile(const DiffSectionRecord &section, const String255 &name)
{
	Disposal disposal = Disposal::Failed;
	if (Unpack(name, WorkDir)) {
		disposal = UseUnpackedFile(section);
		if (disposal == Disposal::Used && section.KillDiff) {
			DeleteMatching(InboundDir + "\\" + name);
		}
		if (disposal != Disposal::Used) {
			SayNotUsed(name, disposal);
		}
	}
	EmptyWorkDir();
	return disposal == Disposal::Used;
}

// Every inbound file of a nodediff section is unpacked first, each in a subdirectory of
// the work directory of its own, so that their first lines show the order in which they
// chain; then they are applied in that order. True when all of them were used.
bool ProcessDiffSection(const DiffSectionRecord &section)
{
	static HeldDiff held[MaxHeldDiffs];
	std::size_t count = 0;
	bool all_used = true;
	bool more = false;
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst((InboundDir + "\\" + section.InboundName).view(),
	                                   dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		if (count == MaxHeldDiffs) {
			more = true;
			continue;
		}
		const String255 name = r.Name();
		const String255 dir = InWorkDir(String255(std::to_string(count + 1)));
		MakeDirChain(dir);
		String255 path;
		Disposal found = Disposal::Failed;
		if (Unpack(name, dir)) {
			found = FirstUnpackedFile(dir, path);
			if (found != Disposal::Used) {
				SayNotUsed(name, found);
			}
		}
		if (found != Disposal::Used) {
			RemoveDirTree(dir);
			all_used = false;
			continue;
		}
		held[count] = HeldDiff{};
		held[count].inbound = name;
		held[count].path = path;
		ReadHeldDiff(held[count]);
		++count;
	}
	all_used = ApplyHeldDiffs(section, held, count) && all_used;
	if (more) {
		ErrorLine(String255("  More than " + std::to_string(MaxHeldDiffs) +
		                    " files match " + section.InboundName.str() +
		                    ": the rest wait for the next run."));
		all_used = false;
	}
	for (std::size_t k = 1; k <= count; ++k) {
		RemoveDirTree(InWorkDir(String255(std::to_string(k))));
	}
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
