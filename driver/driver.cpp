#include "driver/driver.h"

#include "apply/applier.h"
#include "apply/exit_codes.h"
#include "apply/run_files.h"
#include "apply/select.h"
#include "apply/verify.h"
#include "auto/autorun.h"
#include "auto/config.h"
#include "command/direct.h"
#include "driver/banner.h"
#include "driver/video.h"
#include "fileutil/copy.h"
#include "fileutil/files.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/rtl/rtl.h"
#include "platform/start/startup.h"
#include "runlog/runlog.h"
#include "spawn/env.h"

#include <string>

namespace
{

constexpr const char *Title = "Korvel - Briskel Professional Nodediff Applier";

// One line of the usage text and whether an empty line follows it. A "%" stands for the
// name the program was started by.
struct UsageLine {
	const char *text;
	bool blank_after;
};

constexpr UsageLine Usage[] = {
    {"", false},
    {"  Syntax:       % <nodediff.xxx> <nodelist.xxx>", true},
    {"                    <nodediff.xxx>     NodeDiff filename", false},
    {"                    <nodelist.xxx>     NodeList filename", true},
    {"      or:       % -FORCE", true},
    {"                    Forces compilation of the newest nodediff to the", false},
    {"                    newest nodelist file (in the current directory).", true},
    {"      or:       % -AUTO", true},
    {"                    Uses KORVEL.CFG to automatically apply new nodediffs,", false},
    {"                    as well as remove old nodelists and run your nodelist", false},
    {"                    compiler(s).", true},
};

// True when a parameter asks for the version alone (--version or -V, in any letter case).
bool VersionAsked(int argc, char **argv)
{
	for (int i = 1; i < argc; ++i) {
		const String255 word = UpperCase(String255(argv[i]));
		if (word == "--VERSION" || word == "-V") {
			return true;
		}
	}
	return false;
}

// True when a parameter asks for the usage text (--help, -h or -?, in any letter case).
bool HelpAsked(int argc, char **argv)
{
	for (int i = 1; i < argc; ++i) {
		const String255 word = UpperCase(String255(argv[i]));
		if (word == "--HELP" || word == "-H" || word == "-?") {
			return true;
		}
	}
	return false;
}

// A usage line with the name the program was started by in place of "%".
std::string UsageText(const UsageLine &line, std::string_view started_as)
{
	std::string text = line.text;
	if (const std::size_t at = text.find('%'); at != std::string::npos) {
		text.replace(at, 1, started_as);
	}
	return text;
}

// The usage text asked for: on standard output, exit 0, before anything else of the
// program is set up, as the version.
[[noreturn]] void ShowHelp(const char *argv0)
{
	std::string_view started_as = argv0 != nullptr ? argv0 : "korvel";
	started_as = started_as.substr(started_as.rfind('/') + 1);
	std::string text;
	for (const UsageLine &line : Usage) {
		text += UsageText(line, started_as) + "\n";
		if (line.blank_after) {
			text += "\n";
		}
	}
	rtl::WriteStandardOutput(text);
	rtl::Terminate(ExitApplied);
}

// "korvel 1.38a" on standard output, before anything else of the program is set up: no
// banner, no screen, whatever the start directory.
[[noreturn]] void ShowVersion()
{
	const std::string line = "korvel " + std::string(VersionText.view().substr(1)) + "\n";
	rtl::WriteStandardOutput(line);
	rtl::Terminate(ExitApplied);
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
	InstallInterpreterShortcut();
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
		crt::WriteLn(UsageText(line, platform::StartedAs()));
		if (line.blank_after) {
			crt::WriteLn();
		}
	}
}

} // namespace

void KorvelMain(int argc, char **argv)
{
	if (VersionAsked(argc, argv)) {
		ShowVersion();
	}
	if (HelpAsked(argc, argv)) {
		ShowHelp(argc > 0 ? argv[0] : nullptr);
	}
	platform::StartOptions options;
	options.home_setting = true;
	if (!platform::Start(argc, argv, options)) {
		rtl::Terminate(ExitNoDrive);
	}
	StartUp();

	const std::string_view version = VersionText.view().substr(1);
	if (DiffName == "-AUTO" || ListName == "-AUTO") {
		// Every automatic run keeps its log in the home, beside its configuration; where
		// there is none (a crontab line started in "/"), the run leaves no log behind.
		OpenRunLog(ConfigurationPresent()
		               ? DirectoryOf(rtl::ParamStr(0)) + String255(RunLogName)
		               : String255(),
		           version, "automatic run");
		AutoRun();
	}
	if (DiffName == "-FORCE" || ListName == "-FORCE") {
		OpenRunLog(String255(), version, "newest nodediff to newest nodelist (-FORCE)");
		SelectNewestNodelist();
		SelectNewestNodediff();
	} else if (DiffName.empty() || ListName.empty()) {
		WriteUsage();
		rtl::Halt(ExitUsage);
	}
	if (!RunLogged()) {
		OpenRunLog(String255(), version, "explicit application");
	}
	// The nodelist is tested first, although it is the second parameter.
	if (!FileIsPresent(ListName)) {
		NotFoundAndExit("  NodeList file: ", ListName);
	}
	if (!FileIsPresent(DiffName)) {
		NotFoundAndExit("  NodeDiff file: ", DiffName);
	}
	TakeVerifySetting();
	ApplyDiffAndExit();
}
