// The run log's names: the older generation's, and a DOS path shown with the host path
// behind it where the two differ.
#include "platform/dos/drives.h"
#include "runlog/runlog.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace
{

TEST(OlderGeneration, TheLastCharacterBecomesOne)
{
	const std::pair<std::string, std::string> cases[] = {
	    {"C:\\FIDO\\KORVEL.LOG", "C:\\FIDO\\KORVEL.LO1"},
	    {"/var/log/korvel.log", "/var/log/korvel.lo1"},
	    {"/var/log/korvel", "/var/log/korve1"},
	    // Never the log's own name.
	    {"/var/log/fido.1", "/var/log/fido.11"},
	    {"/var/log/", "/var/log/1"},
	};
	for (const auto &[name, old] : cases) {
		EXPECT_EQ(OlderGeneration(name), old) << name;
	}
}

using ShownPathTest = testsupport::TempDriveTest;

TEST_F(ShownPathTest, TheHostPathFollowsWhereItDiffers)
{
	testsupport::MakeHostDir(Host("fido/in"));
	EXPECT_EQ(ShownPath("C:\\FIDO\\IN"), "C:\\FIDO\\IN (" + root_ + "/fido/in)");
	EXPECT_EQ(ShownPath("\\FIDO\\NEW.LOG"), "\\FIDO\\NEW.LOG (" + root_ + "/fido/NEW.LOG)");
	// C: as the host's root: the same path but for the drive, the separators and the
	// letter case is shown alone.
	platform::MapDrive('C', "/");
	EXPECT_EQ(ShownPath(String255("C:" + root_ + "/FIDO/IN")), "C:" + root_ + "/FIDO/IN");
	// A path on no mapped drive is shown as it is.
	EXPECT_EQ(ShownPath("Q:\\FIDO"), "Q:\\FIDO");
}

} // namespace
