// Running the bulletin board's archivers and the sysop's compilers: every child goes
// through the command interpreter named by COMSPEC, which starts programs directly, so
// no name from an inbound file or an archive ever reaches a host shell.
#include "auto/archive.h"
#include "auto/autorun.h"
#include "auto/config.h"
#include "auto/service.h"
#include "fileutil/files.h"
#include "platform/crt/crt.h"
#include "platform/rtl/rtl.h"
#include "spawn/env.h"
#include "spawn/spawn.h"

namespace
{

// The option values of every run: swap to expanded or extended memory or a file, not
// pre-allocating a swap file on a network drive; swap whatever the free memory; the
// child's environment built afresh.
constexpr uint16_t RunMethodFlags = 0x0207;
constexpr uint16_t RunMemoryNeeded = 0xFFFF;
constexpr bool RunNewEnvironment = true;

bool Extract(const String255 &dir, const String255 &archive_name,
             const uint8_t (&definition)[arcutils_dat::RecordSize])
{
	crt::Write(("Extracting from archive: " + archive_name + "...").view());
	crt::Flush();
	const bool finished = RunThroughInterpreter(ExtractionCommandLine(
	    ArchiverPathOf(ArchiverSettings), ExtractCommandOf(definition), dir, archive_name));
	DeleteMatching(dir + "\\" + archive_name);
	crt::WriteLn();
	if (!finished) {
		SayChildStopped("Archiver");
	}
	return finished;
}

} // namespace

bool RunThroughInterpreter(const String255 &command)
{
	const String255 program = GetEnvValue("COMSPEC");
	const String255 params = " /C " + command;
	(void)SpawnProgram(program, params, RunMethodFlags, RunMemoryNeeded, RunNewEnvironment);
	EndIfStopped();
	return !LastChildRanTooLong();
}

Extraction ExtractArchive(const String255 &dir, const String255 &archive_name,
                          const ShortString<3> &archive_type)
{
	rtl::File definitions;
	rtl::Assign(definitions, ArcUtilsDatName);
	rtl::Reset(definitions, arcutils_dat::RecordSize);
	if (rtl::TakeIoError() != 0) {
		return Extraction::DataFileUnreadable;
	}
	Extraction result = Extraction::NoDefinition;
	uint8_t definition[arcutils_dat::RecordSize] = {};
	do {
		rtl::BlockRead(definitions, definition, 1);
		if (rtl::TakeIoError() != 0) {
			result = Extraction::DataFileUnreadable;
			break;
		}
		if (ArchiveTypeOf(definition) == archive_type) {
			result = Extract(dir, archive_name, definition) ? Extraction::Done
			                                                : Extraction::Stopped;
			break;
		}
	} while (!rtl::Eof(definitions));
	rtl::Close(definitions);
	rtl::TakeIoError();
	return result;
}
