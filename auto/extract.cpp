// Running the bulletin board's archivers and the sysop's compilers: every child goes
// through the command interpreter named by COMSPEC, which starts programs directly, so
// no name from an inbound file or an archive ever reaches a host shell.
#include "auto/archive.h"
#include "auto/autorun.h"
#include "auto/config.h"
#include "auto/run_events.h"
#include "auto/unattended.h"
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

void Extract(const String255 &dir, const String255 &archive_name,
             const uint8_t (&definition)[arcutils_dat::RecordSize], ExtractRecord &record)
{
	crt::Write(("Extracting from archive: " + archive_name + "...").view());
	crt::Flush();
	record.Command = ExtractionCommandLine(ArchiverPathOf(ArchiverSettings),
	                                       ExtractCommandOf(definition), dir, archive_name);
	record.Status = RunThroughInterpreter(record.Command);
	record.Result = LastChildRanTooLong() ? Extraction::Stopped : Extraction::Done;
	DeleteMatching(dir + "\\" + archive_name);
	crt::WriteLn();
	if (record.Result == Extraction::Stopped) {
		SayChildStopped("Archiver");
	}
}

} // namespace

int16_t RunThroughInterpreter(const String255 &command)
{
	// An interpreter the search cannot find is reported so: the search's own errors would
	// read as a child's end by a signal. Options after its path go before the /C.
	const String255 setting = GetEnvValue("COMSPEC");
	String255 program;
	String255 options;
	if (!setting.empty() && FindInterpreterSetting(setting, program, options) < 1) {
		return ProgramNotFound;
	}
	const String255 params = " " + options + "/C " + command;
	const int16_t status =
	    SpawnProgram(program, params, RunMethodFlags, RunMemoryNeeded, RunNewEnvironment);
	EndIfStopped();
	return status;
}

ExtractRecord ExtractArchive(const String255 &dir, const String255 &archive_name,
                             const ShortString<3> &archive_type)
{
	rtl::File definitions;
	rtl::Assign(definitions, ArcUtilsDatName);
	rtl::Reset(definitions, arcutils_dat::RecordSize);
	ExtractRecord record;
	if (rtl::TakeIoError() != 0) {
		record.Result = Extraction::DataFileUnreadable;
		return record;
	}
	uint8_t definition[arcutils_dat::RecordSize] = {};
	do {
		rtl::BlockRead(definitions, definition, 1);
		if (rtl::TakeIoError() != 0) {
			record.Result = Extraction::DataFileUnreadable;
			break;
		}
		if (ArchiveTypeOf(definition) == archive_type) {
			Extract(dir, archive_name, definition, record);
			break;
		}
	} while (!rtl::Eof(definitions));
	rtl::Close(definitions);
	rtl::TakeIoError();
	return record;
}
