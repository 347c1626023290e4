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
{
	for a in "$@"; do printf 'arg [%s]\n' "$a"; done
	printf 'pwd %s\n' "$(pwd -P)"
	for fd in 0 1 2; do printf 'fd%s %s\n' "$fd" "$(readlink /proc/$$/fd/$fd | sed 's/:.*//')"; done
	grep -E '^Sig(Blk|Ign|Cgt)' /proc/$$/status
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
	    "/Q   C:\\FIDO\\NLC x\\y -");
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
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_NE(Read("FIDO/KORVEL.LOG")
		              .find("X\\Y - in C:\\FIDO\\NLC (" + Host("FIDO/NLC") +
		                    "): ended with exit code 3"),
		          std::string::npos);
		reports[own ? 0 : 1] = Read("FIDO/REPORT.TXT");
	}
	EXPECT_NE(reports[0].find("arg [" + Host("FIDO/NLC") + "]\n"), std::string::npos)
	    << reports[0];
	EXPECT_NE(reports[0].find("arg [X\\Y]\n"), std::string::npos) << reports[0];
	EXPECT_EQ(reports[0], reports[1]);
}

// A program that is found but cannot be started is left to the interpreter, which says so,
// once, as it always has.
TEST_F(AutoRunTest, AProgramThatCannotStartIsStillReportedByTheInterpreter)
{
	Write("FIDO/NLC/NOTHOST.EXE", std::string("MZ\x90\x00\x03", 5));
	::chmod(Host("FIDO/NLC/NOTHOST.EXE").c_str(), 0755);
	std::vector<std::string> cfg = ApplySection;
	cfg.push_back("PROCESSOR=C:\\FIDO\\NLC\\NOTHOST.EXE /Q");
	Write("FIDO/NL/NODELIST.334", SampleList());
	Write("FIDO/IN/NODEDIFF.341", SampleDiff());
	Config(cfg);
	const auto r = RunAuto();
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "Cannot execute C:\\FIDO\\NLC\\NOTHOST.EXE\r\n");
	EXPECT_NE(r.dump.find("NOTHOST.EXE /Q ended with exit code 1"), std::string::npos)
	    << r.dump;
	EXPECT_TRUE(Exists("FIDO/NL/NODELIST.341"));
}

} // namespace
