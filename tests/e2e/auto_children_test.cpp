// The children of an automatic run: a program its /C line names alone starts without the
// interpreter, and must see exactly what the interpreter would have given it.
#include "tests/e2e/auto_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

using autotest::ApplySection;
using autotest::AutoRunTest;
using autotest::SampleDiff;
using autotest::SampleList;

// The interpreter's own directory, where Korvel finds it without KORVEL_DRIVE_Z: mapping
// Z: there by the setting makes Korvel leave every run to the interpreter itself.
std::string InterpreterDir()
{
	const std::string path = KORVEL_COMMAND_COM;
	return path.substr(0, path.rfind('/'));
}

// A compiler that writes down what it was started with: arguments, directory, standard
// descriptors, signal dispositions and mask, environment.
const std::string ReportScript = R"sh(#!/bin/sh
out=$1; shift
# The shell's own signal state, read with builtins alone: while it forks or waits for a
# command of its own, the shell blocks signals for a moment.
sigs=
while IFS= read -r line; do
	case $line in SigBlk*|SigIgn*|SigCgt*) sigs="$sigs$line
" ;; esac
done </proc/$$/status
fds=$(for fd in 0 1 2; do printf 'fd%s %s\n' "$fd" "$(readlink /proc/$$/fd/$fd | sed 's/:.*//')"; done)
{
	for a in "$@"; do printf 'arg [%s]\n' "$a"; done
	printf 'pwd %s\n' "$(pwd -P)"
	printf '%s\n' "$fds"
	printf '%s' "$sigs"
	env | grep -Ev '^KORVEL_(DRIVE_Z|SCREEN_DUMP)=' | sort
} >"$out"
exit 3
)sh";

TEST_F(AutoRunTest, AProgramStartedWithoutTheInterpreterGetsWhatTheInterpreterWouldGive)
{
	Write("FIDO/NLC/report", ReportScript);
	::chmod(Host("FIDO/NLC/report").c_str(), 0755);
	std::vector<std::string> cfg = ApplySection;
	cfg.push_back(
	    "PROCESSOR=C:\\FIDO\\NLC\\REPORT C:\\FIDO\\REPORT.TXT C:\\FIDO\\NL\\NODELIST.* "
	    "--Index=Fast   C:\\fido\\NLC x\\y -");
	std::string reports[2];
	for (const bool own : {true, false}) {
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", SampleList());
		Write("FIDO/IN/NODEDIFF.341", SampleDiff());
		Config(cfg);
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LOG"));
		testsupport::RunOptions options;
		if (!own) {
			options.env["KORVEL_DRIVE_Z"] = InterpreterDir();
		}
		const auto r = RunAuto(options);
		EXPECT_EQ(r.exit_code, 69) << r.err; // the compiler ended 3
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.OWE"));
		EXPECT_NE(Read("FIDO/KORVEL.LOG")
		              .find("x\\y - in C:\\FIDO\\NLC (" + Host("FIDO/NLC") +
		                    "): ended with exit code 3"),
		          std::string::npos);
		reports[own ? 0 : 1] = Read("FIDO/REPORT.TXT");
	}
	EXPECT_NE(reports[0].find("arg [" + Host("FIDO/NLC") + "]\n"), std::string::npos)
	    << reports[0];
	// The arguments reach the program as KORVEL.CFG writes them; DOS paths as host paths.
	EXPECT_NE(reports[0].find("arg [x\\y]\n"), std::string::npos) << reports[0];
	EXPECT_NE(reports[0].find("arg [--Index=Fast]\n"), std::string::npos) << reports[0];
	EXPECT_EQ(reports[0], reports[1]);
}

// Which runs go past the interpreter: Korvel copied beside an interpreter of its own that
// notes each start before it hands over to the real one.
TEST_F(AutoRunTest, OnlyTheOwnInterpretersOneProgramLinesGoPastIt)
{
	testsupport::MakeHostDir(Host("INST/bin/z"));
	Write("INST/bin/korvel", testsupport::ReadHostFile(KORVEL_BINARY));
	::chmod(Host("INST/bin/korvel").c_str(), 0755);
	const std::string wrapper = "#!/bin/sh\necho \"$*\" >>" + Host("WRAPPED.TXT") + "\nexec " +
	                            KORVEL_COMMAND_COM + " \"$@\"\n";
	Write("FIDO/NLC/good", "#!/bin/sh\nexit 0\n");
	::chmod(Host("FIDO/NLC/good").c_str(), 0755);
	Write("FIDO/NLC/NOTHOST.EXE", std::string("MZ\x90\x00\x03", 5));
	::chmod(Host("FIDO/NLC/NOTHOST.EXE").c_str(), 0755);
	struct Case {
		std::string processor;
		std::string comspec; // empty: none set, Korvel's own
		mode_t interpreter_mode;
		bool interpreter_runs;
		std::string outcome;
		std::string out; // what the interpreter says
	};
	const std::vector<Case> cases = {
	    {"C:\\FIDO\\NLC\\GOOD /Q", "", 0755, false, "ended with exit code 0", ""},
	    {"C:\\FIDO\\NLC\\GOOD /Q", "Z:\\COMMAND.COM /E:512", 0755, false,
	     "ended with exit code 0", ""},
	    {"C:\\FIDO\\NLC\\GOOD /Q", "Z:/COMMAND.COM", 0755, false, "ended with exit code 0", ""},
	    {"C:\\FIDO\\NLC\\GOOD /Q", "/INST/bin/z/COMMAND.COM", 0755, false,
	     "ended with exit code 0", ""},
	    {"ECHO C:\\FIDO\\NLC\\GOOD", "", 0755, true, "ended with exit code 0",
	     "C:\\FIDO\\NLC\\GOOD\r\n"},
	    {"C:\\FIDO\\NLC\\GOOD | C:\\FIDO\\NLC\\GOOD", "", 0755, true, "ended with exit code 0",
	     ""},
	    // Found, but no host program: the interpreter says so, once.
	    {"C:\\FIDO\\NLC\\NOTHOST.EXE", "", 0755, true, "ended with exit code 1",
	     "Cannot execute C:\\FIDO\\NLC\\NOTHOST.EXE\r\n"},
	    // An interpreter that cannot start is not hidden.
	    {"C:\\FIDO\\NLC\\GOOD /Q", "", 0644, false, "could not be started (DOS error 5)", ""},
	    {"C:\\FIDO\\NLC\\GOOD /Q", "Q:\\COMMAND.COM", 0755, false,
	     "could not be started: the command interpreter was not found", ""},
	};
	for (const Case &c : cases) {
		Write("INST/bin/z/COMMAND.COM", wrapper);
		::chmod(Host("INST/bin/z/COMMAND.COM").c_str(), c.interpreter_mode);
		testsupport::RemoveHostTree(Host("WRAPPED.TXT"));
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.LOG"));
		testsupport::RemoveHostTree(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", SampleList());
		Write("FIDO/IN/NODEDIFF.341", SampleDiff());
		std::vector<std::string> cfg = ApplySection;
		cfg.push_back("PROCESSOR=" + c.processor);
		Config(cfg);
		testsupport::RunOptions options;
		options.program = Host("INST/bin/korvel");
		if (!c.comspec.empty()) {
			options.env["COMSPEC"] = c.comspec;
		}
		const auto r = RunAuto(options);
		testsupport::RemoveHostTree(Host("FIDO/KORVEL.OWE"));
		const std::string shown = c.processor + " " + c.comspec;
		EXPECT_EQ(r.exit_code, c.outcome == "ended with exit code 0" ? 0 : 69)
		    << shown << "\n" << r.err;
		EXPECT_EQ(Exists("WRAPPED.TXT"), c.interpreter_runs) << shown;
		EXPECT_EQ(r.out, c.out) << shown;
		const std::string log = Read("FIDO/KORVEL.LOG");
		EXPECT_NE(log.find("ran " + c.processor + " in "), std::string::npos)
		    << shown << log;
		EXPECT_NE(log.find("): " + c.outcome + "\n"), std::string::npos) << shown << log;
	}
}

} // namespace
