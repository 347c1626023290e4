// Exec and the child's status on the emulated machine, with real host children written by
// the tests: what a child gets (program, arguments, directory, standard handles,
// environment), how its end is reported, how it is loaded into and freed from emulated
// memory, and every way its start can fail.
#include "platform/dos/exec.h"
#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "platform/machine/settings.h"
#include "tests/support/temp_drive.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace
{

using dos::Error;
using dos::McbView;
using machine::FarPointer;
using testsupport::TempDriveTest;

using ChainEntry = std::tuple<uint16_t, uint8_t, uint16_t, uint16_t>;

// The chain as (segment, type, owner, size) of each block.
std::vector<ChainEntry> Chain()
{
	std::vector<ChainEntry> chain;
	for (McbView m = dos::FirstMcb(); m.IsValid() && chain.size() < 200; m = m.Next()) {
		chain.emplace_back(m.segment, m.Type(), m.Owner(), m.SizeParas());
		if (m.Type() == dos::mcb::Last) {
			break;
		}
	}
	return chain;
}

std::string RealPath(const std::string &path)
{
	char buf[PATH_MAX];
	return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

class ExecTest : public TempDriveTest
{
protected:
	void TearDown() override
	{
		platform::SetEnvironment({});
		TempDriveTest::TearDown();
	}

	// A shell script as the child; the test's own words.
	void Script(std::string_view name, std::string_view body)
	{
		Write(name, "#!/bin/sh\n" + std::string(body) + "\n");
		::chmod(Host(name).c_str(), 0755);
	}

	// The EXEC parameter block and the command tail, in the program's data.
	FarPointer Block(std::string_view tail, uint16_t environment = 0)
	{
		const auto seg = static_cast<uint16_t>(dos::ProgramPrefix() + 0x400);
		machine::PokeWord(seg, dos::exec_block::EnvironmentSegment, environment);
		machine::PokeFar(seg, dos::exec_block::CommandTail, FarPointer{seg, 0x20});
		machine::Poke(seg, 0x20, static_cast<uint8_t>(tail.size()));
		for (std::size_t i = 0; i < tail.size(); ++i) {
			machine::Poke(seg, static_cast<uint16_t>(0x21 + i),
			              static_cast<uint8_t>(tail[i]));
		}
		machine::Poke(seg, static_cast<uint16_t>(0x21 + tail.size()), '\r');
		return FarPointer{seg, 0};
	}

	struct Ran {
		Error error = Error::None;
		uint16_t status = 0;
		std::string out;
	};
	// Execs with standard output on OUT.TXT, as a redirection puts it there.
	Ran Run(std::string_view program, std::string_view tail, uint16_t environment = 0)
	{
		const auto file = dos::Create("C:\\OUT.TXT", 0);
		const auto saved = dos::DuplicateHandle(1);
		EXPECT_TRUE(file.ok() && saved.ok());
		EXPECT_EQ(dos::ForceDuplicateHandle(file.value, 1), Error::None);
		dos::Close(file.value);
		Ran r;
		r.error = dos::Exec(program, Block(tail, environment));
		r.status = dos::ChildStatus();
		dos::ForceDuplicateHandle(saved.value, 1);
		dos::Close(saved.value);
		r.out = Read("OUT.TXT");
		return r;
	}
};

TEST_F(ExecTest, TheChildGetsItsArgumentsDirectoryAndEnvironmentAndEndsWithItsCode)
{
	platform::SetEnvironment({"PATH=/usr/bin:/bin", "FOO=bar baz"});
	dos::LayOutMemory();
	Script("BIN/SHOW", "printf '%s|' \"$#\" \"$@\"; pwd -P; echo \"$FOO\"; exit 3");
	testsupport::MakeHostDir(Host("WORK"));
	ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), Error::None);

	const Ran r = Run("c:\\bin\\show", "  one\ttwo  $x;`y`&(z)%  ");
	EXPECT_EQ(r.error, Error::None);
	EXPECT_EQ(r.status, 0x0003);
	EXPECT_EQ(r.out, "3|one|two|$x;`y`&(z)%|" + RealPath(Host("WORK")) + "\nbar baz\n");
	EXPECT_EQ(dos::ChildStatus(), 0); // answered once
}

TEST_F(ExecTest, AGivenEnvironmentBlockIsTheChildsWholeEnvironment)
{
	platform::SetEnvironment({"FOO=ours"});
	dos::LayOutMemory();
	Script("ENV.SH", "echo \"[$FOO][$BAR]\"");
	const dos::Allocation block = dos::AllocateMemory(2);
	ASSERT_TRUE(block.ok());
	const std::string_view strings("BAR=given\0FOO=new\0\0", 19);
	for (std::size_t i = 0; i < strings.size(); ++i) {
		machine::Poke(block.segment, static_cast<uint16_t>(i),
		              static_cast<uint8_t>(strings[i]));
	}
	EXPECT_EQ(Run("ENV.SH", "", block.segment).out, "[new][given]\n");
	EXPECT_EQ(Run("ENV.SH", "").out, "[ours][]\n"); // 0: a copy of the program's

	// One inside the program's own block, as a run copies a new environment there.
	const auto inside = static_cast<uint16_t>(dos::ProgramPrefix() + dos::ResidentAreaParas);
	for (std::size_t i = 0; i < strings.size(); ++i) {
		machine::Poke(inside, static_cast<uint16_t>(i), static_cast<uint8_t>(strings[i]));
	}
	EXPECT_EQ(Run("ENV.SH", "", inside).out, "[new][given]\n");

	// A block with no end within 32 KB is refused (here inside the free memory).
	for (uint16_t i = 0; i < 0x8000; ++i) {
		machine::Poke(0x9000, i, 'x');
	}
	EXPECT_EQ(Run("ENV.SH", "", 0x9000).error, Error::InvalidEnvironment);
}

TEST_F(ExecTest, HowTheChildEndedIsItsStatus)
{
	const struct {
		const char *body;
		uint16_t status;
	} cases[] = {
	    {"exit 0", 0x0000},        {"exit 255", 0x00FF},
	    {"kill -INT $$", 0x0102},  // the interrupt signal: type 1
	    {"kill -TERM $$", 0x020F}, // another signal: type 2
	    {"kill -KILL $$", 0x0209},
	};
	for (const auto &c : cases) {
		Script("END.SH", c.body);
		const Ran r = Run("END.SH", "");
		EXPECT_EQ(r.error, Error::None) << c.body;
		EXPECT_EQ(r.status, c.status) << c.body;
	}
}

TEST_F(ExecTest, AChildThatCannotBeStartedIsADosErrorAndChangesNothing)
{
	Script("OK.SH", "exit 0");
	Write("PLAIN.SH", "echo no execute bit\n");
	Write("GARBAGE.EXE", std::string("MZ\x90\0\x03\0\0\0", 8));
	::chmod(Host("GARBAGE.EXE").c_str(), 0755);
	testsupport::MakeHostDir(Host("DIR.EXE"));
	const auto kept = dos::Open("OK.SH", dos::open_mode::Read); // one of the program's files
	ASSERT_TRUE(kept.ok());

	const std::vector<ChainEntry> before = Chain();
	const struct {
		const char *program;
		std::function<void()> arrange;
		Error error;
	} cases[] = {
	    {"MISSING.EXE", [] {}, Error::FileNotFound},
	    {"NODIR\\X.EXE", [] {}, Error::PathNotFound},
	    {"DIR.EXE", [] {}, Error::AccessDenied},
	    {"NUL", [] {}, Error::AccessDenied},
	    {"PLAIN.SH", [] {}, Error::AccessDenied},
	    {"GARBAGE.EXE", [] {}, Error::InvalidFormat},
	    {"OK.SH", [] { machine::Settings().dos.child_minimum_paras = 0xF000; },
	     Error::InsufficientMemory},
	    {"OK.SH", [] { machine::FailCall(machine::Call::Exec, 1, 8); },
	     Error::InsufficientMemory},
	};
	for (const auto &c : cases) {
		c.arrange();
		const Ran r = Run(c.program, "");
		EXPECT_EQ(r.error, c.error) << c.program;
		EXPECT_EQ(r.status, 0) << c.program;
		EXPECT_EQ(Chain(), before) << c.program;
		EXPECT_EQ(dos::CurrentProcess(), dos::ProgramPrefix());
		machine::Settings().dos.child_minimum_paras = 0x1000;
	}
	// The program's own file stayed open through it all.
	char byte = 0;
	EXPECT_EQ(dos::Read(kept.value, &byte, 1).value, 1u);
	EXPECT_EQ(Run("OK.SH", "").error, Error::None);
}

TEST_F(ExecTest, DosLoadsTheChildIntoFreeMemoryAndFreesItWhenItEnds)
{
	Script("OK.SH", "exit 0");
	const std::vector<ChainEntry> before = Chain();
	const uint16_t largest = dos::AllocateMemory(0xFFFF).largest_paras;
	const auto file = dos::Open("OK.SH", dos::open_mode::Read);
	const auto other = dos::Open("OK.SH", dos::open_mode::Read);
	ASSERT_EQ(file.value, 5);
	ASSERT_EQ(other.value, 6);
	const uint16_t prefix = dos::ProgramPrefix();
	const uint8_t entry5 = machine::Peek(prefix, dos::psp::HandleTable + 5);

	bool ran = false;
	machine::SetChildHook([&](uint16_t child) {
		ran = true;
		EXPECT_EQ(dos::CurrentProcess(), child);
		EXPECT_EQ(machine::PeekWord(child, dos::psp::Int20), 0x20CD);
		EXPECT_EQ(machine::PeekWord(child, dos::psp::ParentPrefix), prefix);
		const McbView own{static_cast<uint16_t>(child - 1)};
		EXPECT_EQ(own.Owner(), child);
		EXPECT_EQ(own.Name(), "OK");
		const uint16_t env = machine::PeekWord(child, dos::psp::EnvironmentSegment);
		EXPECT_EQ(McbView{static_cast<uint16_t>(env - 1)}.Owner(), child);
		// It inherits the handles in use, and not the hidden one.
		for (uint16_t h = 0; h < dos::psp::OwnTableEntries; ++h) {
			const auto at = static_cast<uint16_t>(dos::psp::HandleTable + h);
			EXPECT_EQ(machine::Peek(child, at), machine::Peek(prefix, at)) << h;
		}
		EXPECT_EQ(machine::Peek(child, dos::psp::HandleTable + 5), 0xFF);
		EXPECT_NE(machine::Peek(child, dos::psp::HandleTable + 6), 0xFF);
		// It has all free memory, as DOS gives it; a block it allocates after giving
		// some back is its own, and goes with it.
		EXPECT_FALSE(dos::AllocateMemory(1).ok());
		ASSERT_TRUE(dos::ResizeMemory(child, 0x100).ok());
		const dos::Allocation a = dos::AllocateMemory(0x10);
		ASSERT_TRUE(a.ok());
		EXPECT_EQ(McbView{static_cast<uint16_t>(a.segment - 1)}.Owner(), child);
	});
	machine::Poke(prefix, dos::psp::HandleTable + 5, 0xFF);
	EXPECT_EQ(Run("OK.SH", "").error, Error::None);
	machine::Poke(prefix, dos::psp::HandleTable + 5, entry5);
	EXPECT_TRUE(ran);

	// Nothing of the child is left: every block it had is free again.
	for (const ChainEntry &e : Chain()) {
		if (std::get<0>(e) > dos::CurrentLayout().program_mcb) {
			EXPECT_EQ(std::get<2>(e), 0) << std::hex << std::get<0>(e);
		}
	}
	EXPECT_EQ(dos::AllocateMemory(0xFFFF).largest_paras, largest);
	EXPECT_EQ(Chain(), before);
	char byte = 0;
	EXPECT_EQ(dos::Read(file.value, &byte, 1).value, 1u); // and the file stayed open
}

TEST_F(ExecTest, AChildThatOverwritesAllItsMemoryCannotCloseTheProgramsFiles)
{
	Script("OK.SH", "exit 0");
	Write("KEEP.TXT", "kept");
	const auto file = dos::Open("KEEP.TXT", dos::open_mode::Read);
	ASSERT_TRUE(file.ok());
	machine::SetChildHook([](uint16_t child) {
		// Its prefix, handle table and all: every byte of its own block.
		const McbView own{static_cast<uint16_t>(child - 1)};
		for (uint32_t i = 0; i < own.SizeParas() * 16u; ++i) {
			machine::Memory()[machine::Linear(child, 0) + i] =
			    static_cast<uint8_t>(i % 7);
		}
	});
	EXPECT_EQ(Run("OK.SH", "").error, Error::None);
	char buf[4] = {};
	EXPECT_EQ(dos::Read(file.value, buf, 4).value, 4u);
	EXPECT_EQ(dos::Write(1, "", 0).error, Error::None); // the standard handles too
}

TEST_F(ExecTest, AChildThatStaysResidentKeepsItsBlockBehindTheProgram)
{
	Script("TSR.SH", "exit 7");
	const uint16_t prefix = dos::ProgramPrefix();
	ASSERT_TRUE(dos::ResizeMemory(prefix, dos::ResidentAreaParas).ok());
	machine::Settings().dos.stay_resident_paras = 0x40;
	const Ran r = Run("TSR.SH", "");
	EXPECT_EQ(r.status, 0x0307);
	// Its environment copy and its own block stay where DOS loaded them.
	const McbView env = McbView{static_cast<uint16_t>(prefix - 1)}.Next();
	EXPECT_FALSE(env.IsFree());
	const McbView own = env.Next();
	EXPECT_EQ(own.Owner(), own.BlockSegment());
	EXPECT_EQ(own.SizeParas(), 0x40);
	EXPECT_TRUE(own.Next().IsFree());
	EXPECT_FALSE(dos::ResizeMemory(prefix, machine::Settings().dos.image_size_paras).ok());
}

TEST_F(ExecTest, TheStandardHandlesAreWhatTheTableHoldsAtHandles0To2)
{
	Write("IN.TXT", "from the file\n");
	Script("CAT.SH", "cat; readlink /proc/$$/fd/2");
	const auto in = dos::Open("IN.TXT", dos::open_mode::Read);
	const auto nul = dos::Open("NUL", dos::open_mode::Write);
	const auto saved0 = dos::DuplicateHandle(0);
	const auto saved2 = dos::DuplicateHandle(2);
	ASSERT_TRUE(in.ok() && nul.ok() && saved0.ok() && saved2.ok());
	dos::ForceDuplicateHandle(in.value, 0);
	dos::ForceDuplicateHandle(nul.value, 2);
	const Ran r = Run("CAT.SH", "");
	dos::ForceDuplicateHandle(saved0.value, 0);
	dos::ForceDuplicateHandle(saved2.value, 2);
	EXPECT_EQ(r.out, "from the file\n/dev/null\n");

	// A standard handle marked free gives the child the null device.
	Script("ERR.SH", "readlink /proc/$$/fd/0");
	const uint8_t entry0 = machine::Peek(dos::ProgramPrefix(), dos::psp::HandleTable);
	machine::Poke(dos::ProgramPrefix(), dos::psp::HandleTable, 0xFF);
	EXPECT_EQ(Run("ERR.SH", "").out, "/dev/null\n");
	machine::Poke(dos::ProgramPrefix(), dos::psp::HandleTable, entry0);
}

TEST_F(ExecTest, ParseFileNameFillsTheControlBlockAsDosDoes)
{
	const struct {
		const char *text;
		uint8_t flags;
		uint8_t al;
		uint8_t drive;    // 0 the current drive, 1 = A:
		const char *name; // name and extension, blank-padded
		uint16_t consumed;
	} cases[] = {
	    {"  readme.txt rest", 1, 0, 0, "README  TXT", 12},
	    {"c:*.b?k", 1, 1, 3, "????????B?K", 7},
	    {"q:file", 1, 0xFF, 17, "FILE       ", 6}, // Q: is not mapped
	    {";,=+ name", 1, 0, 0, "NAME       ", 9},
	    {"toolongname.extension", 0, 0, 0, "TOOLONGNEXT", 21},
	    {"/c", 0, 0, 0, "           ", 0},
	};
	const auto seg = static_cast<uint16_t>(dos::ProgramPrefix() + 0x500);
	for (const auto &c : cases) {
		const std::string text = std::string(c.text) + '\r';
		for (std::size_t i = 0; i < text.size(); ++i) {
			machine::Poke(seg, static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
		}
		const dos::ParsedName p = dos::ParseFileName({seg, 0}, {seg, 0x100}, c.flags);
		EXPECT_EQ(p.al, c.al) << c.text;
		EXPECT_EQ(machine::Peek(seg, 0x100), c.drive) << c.text;
		std::string name;
		for (uint16_t i = 1; i < 12; ++i) {
			name +=
			    static_cast<char>(machine::Peek(seg, static_cast<uint16_t>(0x100 + i)));
		}
		EXPECT_EQ(name, c.name) << c.text;
		EXPECT_EQ(p.next.offset, c.consumed) << c.text;
	}
}

} // namespace
