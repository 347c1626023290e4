#include "driver/driver.h"

#include "apply/applier.h"
#include "apply/exit_codes.h"
#include "apply/names.h"
#include "apply/select.h"
#include "apply/verify.h"
#include "auto/autorun.h"
#include "driver/banner.h"
#include "driver/video.h"
#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/host/startup.h"
#include "platform/rtl/rtl.h"
#include "spawn/env.h"

#include <string>

namespace
{

constexpr const char *Title = "Korvel - Briskel Professional Nodediff Applier";

// One line of the usage text and whether an empty line follows it.
struct UsageLine {
	const char *text;
	bool blank_after;
};

constexpr UsageLine Usage[] = {
    {"", false},
    {"  Syntax:       KORVEL.EXE <nodediff.xxx> <nodelist.xxx>", true},
    {"                    <nodediff.xxx>     NodeDiff filename", false},
    {"                    <nodelist.xxx>     NodeList filename", true},
    {"      or:       KORVEL.EXE -FORCE", true},
    {"                    Forces compilation of the newest nodediff to the", false},
    {"                    newest nodelist file (in the current directory).", true},
    {"      or:       KORVEL.EXE -AUTO", true},
    {"                    Uses KORVEL.CFG to automatically apply new nodediffs,", false},
    {"                    as well as remove old nodelists and run your nodelist", false},
    {"                    compiler(s).", true},
};

// The red "not found" message for one of the two files, then the end of the program.
[[noreturn]] void NotFound(const char *what, const String255 &name)
{
	crt::TextColor(crt::LightRed);
	crt::WriteLn(std::string(what) + name.str() + " not found!");
	crt::WriteLn();
	crt::TextColor(crt::LightGray);
	rtl::Halt(ExitNotFound);
}

// A parameter longer than a name can be is refused, never cut to another name.
void RefuseLongParameters()
{
	for (int n = 1; n <= 2; ++n) {
		if (rtl::ParamLength(n) > String255::capacity) {
			crt::TextColor(crt::LightRed);
			crt::WriteLn("  Parameter " + std::to_string(n) +
			             " is longer than 255 characters!");
			crt::WriteLn();
			crt::TextColor(crt::LightGray);
			rtl::Halt(ExitUsage);
		}
	}
}

void StartUp()
{
	InitCopyUnit();
	InitVideo();
	InitChildExecution();
	ShowBanner(Title);
	rtl::FileOpenMode = 66;
	RefuseLongParameters();
	DiffName = UpperCase(rtl::ParamStr(1));
	ListName = UpperCase(rtl::ParamStr(2));
}

// KORVEL_VERIFY=off (or no) lets the command line keep a new edition whose checksum is
// wrong, with a warning; anything else leaves verification on.
void TakeVerifySetting()
{
	const String255 value = UpperCase(RemoveSpaces(GetEnvValue("KORVEL_VERIFY")));
	if (value == "OFF" || value == "NO") {
		EditionVerification = Verification::WarnOnly;
	}
}

// The usage text, written in the current colour.
void WriteUsage()
{
	for (const UsageLine &line : Usage) {
		crt::WriteLn(line.text);
		if (line.blank_after) {
			crt::WriteLn();
		}
	}
}

} // namespace

void KorvelMain(int argc, char **argv)
{
	platform::StartOptions options;
	options.home_setting = true;
	if (!platform::Start(argc, argv, options)) {
		rtl::Terminate(ExitNoDrive);
	}
	StartUp();

	if (DiffName == "-AUTO" || ListName == "-AUTO") {
		AutoRun();
	}
	if (DiffName == "-FORCE" || ListName == "-FORCE") {
		SelectNewestNodelist();
		SelectNewestNodediff();
	} else if (DiffName.empty() || ListName.empty()) {
		WriteUsage();
		rtl::Halt(ExitUsage);
	}
	// The nodelist is tested first, although it is the second parameter.
	if (!FileIsPresent(ListName)) {
		NotFound("  NodeList file: ", ListName);
	}
	if (!FileIsPresent(DiffName)) {
		NotFound("  NodeDiff file: ", DiffName);
	}
	TakeVerifySetting();
	ApplyDiffAndExit();
}
