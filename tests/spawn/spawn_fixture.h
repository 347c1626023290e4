// A drive C: with a small tree and C:\WORK as its current directory, a second drive D:,
// a drive N: whose host root is missing (not ready), and a snapshot of the DOS state that
// the path analysis must leave as it found it.
#pragma once

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/program.h"
#include "platform/rtl/rtl.h"
#include "spawn/env.h"
#include "tests/support/temp_drive.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace spawntest
{

// A critical-error handler of the test's own, to see that the analysis puts it back and
// absorbs critical errors itself.
inline int OwnHandlerCalls = 0;
inline dos::CriticalAction OwnHandler(dos::CriticalCode, uint8_t)
{
	++OwnHandlerCalls;
	return dos::CriticalAction::Fail;
}

inline dos::CriticalAction QuietHandler(dos::CriticalCode, uint8_t)
{
	return dos::CriticalAction::Fail;
}

inline bool YieldNoBlock(std::size_t)
{
	return true;
}

struct DosState {
	uint8_t current_drive = 0;
	std::vector<std::string> directories; // per mapped drive, "X:" + its directory
	dos::SearchRecord *dta = nullptr;
	dos::CriticalHandler handler = nullptr;
	std::string host_cwd;

	bool operator==(const DosState &) const = default;
};

inline DosState Snapshot()
{
	DosState s;
	s.handler = dos::GetCriticalHandler();
	// Reading a drive that is not ready must not count as a call of the test's handler.
	dos::SetCriticalHandler(QuietHandler);
	s.current_drive = dos::GetCurrentDrive();
	for (uint8_t d = 0; d < 26; ++d) {
		if (dos::DriveIsMapped(d)) {
			const auto dir = dos::GetCurrentDirectory(static_cast<uint8_t>(d + 1));
			s.directories.push_back(std::string(1, static_cast<char>('A' + d)) + ":" +
			                        dir.value);
		}
	}
	dos::SetCriticalHandler(s.handler);
	s.dta = dos::GetDta();
	char buf[4096];
	s.host_cwd = ::getcwd(buf, sizeof buf) ? buf : "";
	return s;
}

class SpawnTest : public testsupport::TempDriveTest
{
protected:
	void SetUp() override
	{
		TempDriveTest::SetUp();
		d_root_ = testsupport::MakeTempDir("spawn-d");
		platform::MapDrive('D', d_root_);
		platform::MapDrive('N', root_ + "/not-there");
		testsupport::MakeHostDir(Host("WORK"));
		testsupport::MakeHostDir(Host("TEMP"));
		ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::Error::None);
		platform::SetEnvironment({});
		rtl::SetHeapErrorHandler(YieldNoBlock);
		InitChildExecution();
		start_dta_ = dos::GetDta();
		dos::SetDta(&own_dta_);
		OwnHandlerCalls = 0;
		dos::SetCriticalHandler(OwnHandler);
	}
	void TearDown() override
	{
		dos::SetDta(start_dta_);
		platform::MapDrive('D', "");
		platform::MapDrive('N', "");
		testsupport::RemoveHostTree(d_root_);
		TempDriveTest::TearDown();
	}

	std::string HostD(const std::string &relative) const { return d_root_ + "/" + relative; }

	std::string d_root_;
	dos::SearchRecord own_dta_;
	dos::SearchRecord *start_dta_ = nullptr;
};

} // namespace spawntest
