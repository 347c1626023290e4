// The directory a processor command runs in.
#include "auto/autorun.h"
#include "auto/config.h"

#include <gtest/gtest.h>

namespace
{

// Checks which directory a processor command is given: that of its first word, which ends at a
// space or a tab, so paths in the arguments don't count. A program word without a backslash, or an
// empty command, falls back to HomeDir.
TEST(ProcessorDirectory, TheDirectoryOfTheProgramWordNotOfTheWholeLine)
{
	struct Case {
		const char *home;
		const char *command;
		const char *dir;
	};
	// A root keeps its backslash: "C:\\" rather than "C:", which DOS reads as the drive's current
	// directory.
	const Case cases[] = {
	    {"C:\\FIDO", "C:\\NL\\MAKENL.EXE C:\\NL\\NODELIST", "C:\\NL"},
	    {"C:\\FIDO", "C:\\FIDO\\NLCOMP.EXE /Q", "C:\\FIDO"},
	    {"C:\\FIDO", "C:\\NL\\MAKENL.EXE\tC:\\NL\\CTL", "C:\\NL"},
	    {"C:\\FIDO", "NL\\MAKENL", "NL"},
	    {"C:\\FIDO", "C:\\NLCOMP.EXE /Q", "C:\\"},
	    {"C:\\FIDO", "\\NLCOMP.EXE", "\\"},
	    {"C:\\FIDO", "MAKENL /F C:\\NL\\CTL", "C:\\FIDO"},
	    {"C:", "MAKENL", "C:\\"},
	    {"C:\\FIDO", "", "C:\\FIDO"},
	};
	for (const Case &c : cases) {
		HomeDir = c.home;
		EXPECT_EQ(ProcessorDirectory(c.command), c.dir) << c.command;
	}
}

} // namespace
