// Child runs against the emulated machine: the probe program installed as C:\WORK\PROBE.EXE,
// the program's environment set and memory laid out afresh, and a record of everything a
// run must leave as it found it (handle table, memory chain, current directories, swap
// space on every medium).
#pragma once

#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "platform/machine/ems.h"
#include "platform/machine/settings.h"
#include "platform/machine/xms.h"
#include "spawn_fixture.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace spawntest
{

// Every swap file name the rule for DOS before 3 reaches, in its order: $$AAAAAA.AAA,
// $$AAAAAA.AAB ... $$AAAAAA.AAZ, $$AAAAAA.ABZ ... $$ZZZZZZ.ZZZ.
inline std::vector<std::string> OldDosSwapNames()
{
	std::vector<std::string> names;
	std::string name = "$$AAAAAA.AAA";
	for (std::size_t p = name.size() - 1;;) {
		names.push_back(name);
		if (name[p] >= 'Z') {
			if (p == 2) {
				return names;
			}
			p -= name[p - 1] == '.' ? 2u : 1u;
		}
		++name[p];
	}
}

// The memory chain as DOS sees it at the next allocation: neighbouring free blocks joined.
inline std::string ChainText()
{
	std::string s;
	uint32_t free_run = 0;
	uint16_t free_start = 0;
	dos::McbView block = dos::FirstMcb();
	for (int guard = 0; guard < 1000; ++guard) {
		if (block.IsFree()) {
			if (free_run == 0) {
				free_start = block.segment;
			}
			free_run += block.SizeParas() + 1u;
		} else {
			if (free_run > 0) {
				s += "free@" + std::to_string(free_start) + "/" +
				     std::to_string(free_run - 1) + " ";
				free_run = 0;
			}
			s += std::to_string(block.segment) + ":" + std::to_string(block.Owner()) +
			     "/" + std::to_string(block.SizeParas()) + " ";
		}
		if (block.Type() != dos::mcb::Middle) {
			break;
		}
		block = block.Next();
	}
	if (free_run > 0) {
		s += "free@" + std::to_string(free_start) + "/" + std::to_string(free_run - 1);
	}
	return s;
}

// The bytes of a block (control paragraph and contents).
inline std::string BlockBytes(uint16_t mcb)
{
	const dos::McbView block{mcb};
	const uint32_t start = machine::Linear(mcb, 0);
	return std::string(reinterpret_cast<const char *>(machine::Memory()) + start,
	                   (block.SizeParas() + 1u) * 16u);
}

struct RunTrace {
	std::string handles; // prefix 18h to 38h: table, environment word, count, address
	std::string chain;
	DosState dos;
	bool operator==(const RunTrace &) const = default;
};

inline RunTrace Trace()
{
	const uint16_t psp = dos::ProgramPrefix();
	RunTrace t;
	for (uint16_t i = 0x18; i < 0x38; ++i) {
		t.handles.push_back(static_cast<char>(machine::Peek(psp, i)));
	}
	t.chain = ChainText();
	t.dos = Snapshot();
	return t;
}

class ChildTest : public SpawnTest
{
protected:
	void SetUp() override
	{
		SpawnTest::SetUp();
		Install("WORK/PROBE.EXE");
		SetEnv({});
	}
	void TearDown() override
	{
		machine::ResetSettings();
		SpawnTest::TearDown();
	}

	// Copies the probe program to a place below the root, executable.
	void Install(const std::string &relative)
	{
		std::filesystem::copy_file(KORVEL_PROBE, Host(relative),
		                           std::filesystem::copy_options::overwrite_existing);
		std::filesystem::permissions(Host(relative), std::filesystem::perms::owner_all);
	}
	// The program's environment, and memory laid out again so that its environment block
	// (what a child inherits) holds it.
	void SetEnv(std::vector<std::string> env)
	{
		platform::SetEnvironment(std::move(env));
		dos::LayOutMemory();
	}
	std::string Report() const { return Read("WORK/probe-report.txt"); }

	// The files below the root, but the probe's report and the given outputs.
	std::set<std::string> Files(const std::set<std::string> &outputs = {}) const
	{
		std::set<std::string> files;
		for (const auto &e : std::filesystem::recursive_directory_iterator(root_)) {
			const std::string rel = e.path().string().substr(root_.size() + 1);
			if (rel != "WORK/probe-report.txt" && !outputs.count(rel)) {
				files.insert(rel);
			}
		}
		return files;
	}

	// Everything a run must leave as it was, and no swap space behind.
	void ExpectNothingLeft(const RunTrace &before, const std::set<std::string> &files_before,
	                       const std::string &what, const std::set<std::string> &outputs = {})
	{
		EXPECT_EQ(Trace(), before) << what;
		EXPECT_EQ(ems::OpenHandles(), 0) << what;
		EXPECT_EQ(xms::OpenHandles(), 0) << what;
		EXPECT_EQ(Files(outputs), files_before) << what;
	}
};

} // namespace spawntest
