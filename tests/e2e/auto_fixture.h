// End-to-end set-up of the automatic mode: a FidoNet directory on drive C: with a link
// KORVEL.EXE to the built program, the archiver data files written by the companion
// tool, and archives written by the Debian archivers or by the test itself (stored ZIP
// and LZH members, for contents no archiver writes on request: links, climbing names).
#pragma once

#include "apply/crc16.h"
#include "tests/support/temp_drive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace autotest
{

struct Member {
	std::string name;
	std::string data; // a link's target when link is set
	bool link = false;
};

inline void Put16(std::string &out, uint32_t v)
{
	out += static_cast<char>(v & 0xFF);
	out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string &out, uint32_t v)
{
	Put16(out, v & 0xFFFF);
	Put16(out, v >> 16);
}

inline uint32_t Crc32(std::string_view data)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (const char ch : data) {
		crc ^= static_cast<uint8_t>(ch);
		for (int k = 0; k < 8; ++k) {
			crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
		}
	}
	return ~crc;
}

// A ZIP archive of stored members, made on Unix (so unzip restores links).
inline std::string StoredZip(const std::vector<Member> &members)
{
	std::string out;
	std::string central;
	for (const Member &m : members) {
		const uint32_t offset = static_cast<uint32_t>(out.size());
		const uint32_t crc = Crc32(m.data);
		const auto size = static_cast<uint32_t>(m.data.size());
		std::string common;
		Put16(common, 10);     // version needed
		Put16(common, 0);      // flags
		Put16(common, 0);      // stored
		Put16(common, 0);      // time
		Put16(common, 0x5021); // date: 1 January 2020
		Put32(common, crc);
		Put32(common, size);
		Put32(common, size);
		Put16(common, static_cast<uint32_t>(m.name.size()));
		Put16(common, 0); // extra field length
		out += std::string("PK\x03\x04", 4) + common + m.name + m.data;
		central += std::string("PK\x01\x02", 4);
		Put16(central, 3u << 8 | 20); // made by Unix
		central += common;
		Put16(central, 0); // comment length
		Put16(central, 0); // disk
		Put16(central, 0); // internal attributes
		Put32(central, (m.link ? 0120777u : 0100644u) << 16);
		Put32(central, offset);
		central += m.name;
	}
	const auto central_at = static_cast<uint32_t>(out.size());
	out += central;
	out += std::string("PK\x05\x06", 4);
	Put32(out, 0);
	Put16(out, static_cast<uint32_t>(members.size()));
	Put16(out, static_cast<uint32_t>(members.size()));
	Put32(out, static_cast<uint32_t>(central.size()));
	Put32(out, central_at);
	Put16(out, 0);
	return out;
}

// The CRC-16 of LHA archives (reflected polynomial 0xA001).
inline uint16_t Crc16(std::string_view data)
{
	uint16_t crc = 0;
	for (const char ch : data) {
		crc = static_cast<uint16_t>(crc ^ static_cast<uint8_t>(ch));
		for (int k = 0; k < 8; ++k) {
			crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
		}
	}
	return crc;
}

// An LZH archive of stored (-lh0-) members with level-0 headers: Debian has no LZH packer.
inline std::string StoredLzh(const std::vector<Member> &members)
{
	std::string out;
	for (const Member &m : members) {
		std::string body = "-lh0-";
		Put32(body, static_cast<uint32_t>(m.data.size()));
		Put32(body, static_cast<uint32_t>(m.data.size()));
		Put16(body, 0);      // time
		Put16(body, 0x5021); // date
		body += '\x20';      // attribute
		body += '\x00';      // header level
		body += static_cast<char>(m.name.size());
		body += m.name;
		Put16(body, Crc16(m.data));
		uint8_t sum = 0;
		for (const char c : body) {
			sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
		}
		out += static_cast<char>(body.size());
		out += static_cast<char>(sum);
		out += body + m.data;
	}
	return out + '\0';
}

// A RAR archive (version 2 blocks) of stored members: Debian has no RAR packer.
inline std::string StoredRar(const std::vector<Member> &members)
{
	// A block: the low 16 bits of the CRC-32 of what follows, then type, flags and size.
	const auto block = [](uint8_t type, uint32_t flags, const std::string &body) {
		std::string rest(1, static_cast<char>(type));
		Put16(rest, flags);
		Put16(rest, static_cast<uint32_t>(7 + body.size()));
		rest += body;
		std::string out;
		Put16(out, Crc32(rest) & 0xFFFF);
		return out + rest;
	};
	std::string out("Rar!\x1A\x07\x00", 7);
	out += block(0x73, 0, std::string(6, '\0')); // the archive header
	for (const Member &m : members) {
		std::string body;
		Put32(body, static_cast<uint32_t>(m.data.size())); // packed
		Put32(body, static_cast<uint32_t>(m.data.size())); // unpacked
		body += '\0';                                      // made on MS-DOS
		Put32(body, Crc32(m.data));
		Put32(body, 0x50210000u); // 1 January 2020
		body += '\x14';           // version 2.0 to unpack
		body += '\x30';           // stored
		Put16(body, static_cast<uint32_t>(m.name.size()));
		Put32(body, 0x20);
		out += block(0x74, 0x8000, body + m.name) + m.data;
	}
	return out + std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7); // the end block
}

// A RAR 5 archive of stored members, written from the format's documented layout: Debian
// has no RAR packer.
inline std::string StoredRar5(const std::vector<Member> &members)
{
	const auto vint = [](uint64_t v) {
		std::string out;
		do {
			const auto low = static_cast<uint8_t>(v & 0x7F);
			v >>= 7;
			out += static_cast<char>(v != 0 ? low | 0x80 : low);
		} while (v != 0);
		return out;
	};
	// A block: the CRC-32 of its size and fields, the size, then type, flags and fields.
	const auto block = [&](uint64_t type, uint64_t flags, const std::string &fields) {
		const std::string body = vint(type) + vint(flags) + fields;
		const std::string sized = vint(body.size()) + body;
		std::string out;
		Put32(out, Crc32(sized));
		return out + sized;
	};
	std::string out("Rar!\x1A\x07\x01\x00", 8);
	out += block(1, 0, vint(0)); // the main archive header, no archive flags
	for (const Member &m : members) {
		std::string fields = vint(m.data.size()); // data size (header flag 2)
		fields += vint(0x0004);                   // file flags: the data CRC-32 follows
		fields += vint(m.data.size());            // unpacked size
		fields += vint(0x20);                     // attributes
		Put32(fields, Crc32(m.data));
		fields += vint(0); // compression: version 0, stored
		fields += vint(0); // made on Windows
		fields += vint(m.name.size()) + m.name;
		out += block(2, 0x0002, fields) + m.data;
	}
	return out + block(5, 0, vint(0)); // the end of the archive
}

// A ZOO archive of stored members with version 1 directory entries: Debian packs no zoo.
inline std::string StoredZoo(const std::vector<Member> &members)
{
	constexpr uint32_t Tag = 0xFDC4A7DCu;
	constexpr uint32_t HeaderSize = 34;
	constexpr uint32_t EntrySize = 51;
	std::string out = std::string("ZOO 2.10 Archive.\x1A", 18) + std::string(2, '\0');
	Put32(out, Tag);
	Put32(out, HeaderSize);
	Put32(out, 0u - HeaderSize);
	out += '\x01';
	out += '\0';
	const auto entry = [&](uint32_t next, uint32_t offset, const Member *m) {
		Put32(out, Tag);
		out += '\x01'; // entry type
		out += '\0';   // stored
		Put32(out, next);
		Put32(out, offset);
		Put16(out, 0x5021); // date
		Put16(out, 0);      // time
		Put16(out, m ? Crc16(m->data) : 0);
		Put32(out, m ? static_cast<uint32_t>(m->data.size()) : 0);
		Put32(out, m ? static_cast<uint32_t>(m->data.size()) : 0);
		out += std::string("\x01\x00\x00\x00", 4); // version 1.0, not deleted
		Put32(out, 0);                             // no comment
		Put16(out, 0);
		std::string name = m ? m->name : "";
		name.resize(13, '\0');
		out += name;
	};
	for (const Member &m : members) {
		const auto data_at = static_cast<uint32_t>(out.size() + EntrySize);
		entry(data_at + static_cast<uint32_t>(m.data.size()), data_at, &m);
		out += m.data;
	}
	entry(0, 0, nullptr); // the list ends at an entry pointing nowhere
	return out;
}

// True when the host program is found along PATH.
inline bool HostHas(const std::string &program)
{
	const char *path = std::getenv("PATH");
	std::string rest = path ? path : "";
	while (!rest.empty()) {
		const std::size_t colon = rest.find(':');
		const std::string dir = rest.substr(0, colon);
		if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
			return true;
		}
		rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
	}
	return false;
}

// Runs a host program found along PATH in a directory, its output discarded; its exit
// code, or -1.
inline int RunHost(const std::string &dir, const std::vector<std::string> &argv)
{
	const pid_t pid = ::fork();
	if (pid == 0) {
		const int null_fd = ::open("/dev/null", O_RDWR);
		::dup2(null_fd, 0);
		::dup2(null_fd, 1);
		::dup2(null_fd, 2);
		if (::chdir(dir.c_str()) != 0) {
			_exit(126);
		}
		std::vector<char *> args;
		for (const std::string &a : argv) {
			args.push_back(const_cast<char *>(a.c_str()));
		}
		args.push_back(nullptr);
		::execvp(args[0], args.data());
		_exit(127);
	}
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in a host directory, sorted; empty when it does not exist.
inline std::vector<std::string> HostNames(const std::string &dir)
{
	std::vector<std::string> names;
	if (DIR *d = ::opendir(dir.c_str())) {
		while (const dirent *e = ::readdir(d)) {
			const std::string n = e->d_name;
			if (n != "." && n != "..") {
				names.push_back(n);
			}
		}
		::closedir(d);
	}
	std::sort(names.begin(), names.end());
	return names;
}

// The bundled sample edition and its nodediff, which make NODELIST.341 (2 nodes added).
inline std::string SampleList()
{
	return testsupport::ReadHostFile(KORVEL_SOURCE_DIR "/sample/NODELIST.334");
}
inline std::string SampleDiff()
{
	return testsupport::ReadHostFile(KORVEL_SOURCE_DIR "/sample/NODEDIFF.341");
}

// An edition of day `day` of 2025 with the lines of body (CR LF ends): its first line
// states the CRC-16 of the body, so that it verifies and a full-list section takes it.
inline std::string EditionOf(int day, const std::string &body)
{
	char first[80];
	const uint16_t crc =
	    Crc16Update(0, reinterpret_cast<const uint8_t *>(body.data()), body.size());
	std::snprintf(first, sizeof first,
	              ";A Test Nodelist for Friday, 2025 -- Day number %03d : %05u\r\n", day,
	              unsigned{crc});
	return first + body;
}
// A small one, its one node telling it apart.
inline std::string SmallEdition(int day, const std::string &node = "Node")
{
	return EditionOf(day, "Zone,1337,Test_Net,Somewhere,A_Sysop,-Unpublished-,300\r\n,1," +
	                          node + ",Here,Sysop,-Unpublished-,300\r\n");
}

// A section that applies NODEDIFF.* of FIDO/IN to the newest NODELIST of FIDO/NL, deleting
// the inbound file and the old edition.
inline const std::vector<std::string> ApplySection = {
    "INBOUND=C:\\FIDO\\IN", "NODELIST=C:\\FIDO\\NL", "NODEDIFF=NODEDIFF.*", "DIFFFILE=YES",
    "TARGETLIST=NODELIST",  "KILLDIFF=YES",          "KILLOLDLIST=YES",     "ENDDIFF",
};

// The attribute of the first cell of the screen row showing text, as two hex digits.
inline std::string AttributeOfRow(const std::string &dump, const std::string &text)
{
	std::istringstream in(dump);
	std::vector<std::string> rows;
	for (std::string line; std::getline(in, line);) {
		rows.push_back(line);
	}
	for (std::size_t i = 0; i < 25 && i + 25 < rows.size(); ++i) {
		if (rows[i].rfind(text, 0) == 0) {
			return rows[i + 25].substr(0, 2);
		}
	}
	return "none";
}

// KORVEL.CFG lines joined with CR LF.
inline std::string CfgText(const std::vector<std::string> &lines)
{
	std::string text;
	for (const std::string &l : lines) {
		text += l + "\r\n";
	}
	return text;
}

// Drive C: holds the FidoNet directory FIDO with its inbound and nodelist directories
// IN and NL, a link FIDO/KORVEL.EXE to the built program, and the bulletin board's data
// files in BRISKEL/DATA, written by the companion tool with its ready definitions.
class AutoRunTest : public testsupport::ScratchDirTest
{
protected:
	void SetUp() override
	{
		ScratchDirTest::SetUp();
		testsupport::MakeHostDir(Host("FIDO/IN"));
		testsupport::MakeHostDir(Host("FIDO/NL"));
		ASSERT_EQ(::symlink(KORVEL_BINARY, Host("FIDO/KORVEL.EXE").c_str()), 0);
		ASSERT_EQ(WriteDataFiles({"--debian"}), 0);
	}
	// Runs the companion tool's write command for BRISKEL/DATA with the arguments.
	int WriteDataFiles(const std::vector<std::string> &args)
	{
		std::vector<std::string> argv = {KORVEL_ARCDAT, "-d", Host("BRISKEL/DATA"), "-f",
		                                 "write"};
		argv.insert(argv.end(), args.begin(), args.end());
		return RunHost(root_, argv);
	}
	void Config(const std::vector<std::string> &lines) const
	{
		Write("FIDO/KORVEL.CFG", CfgText(lines));
	}
	// korvel -AUTO through the link, started in the FidoNet directory.
	testsupport::RunResult RunAuto(testsupport::RunOptions options = {})
	{
		if (options.program.empty()) {
			options.program = Host("FIDO/KORVEL.EXE");
		}
		if (options.cwd_relative.empty()) {
			options.cwd_relative = "FIDO";
		}
		return testsupport::RunKorvel(root_, {"-AUTO"}, options);
	}
	// Empty inbound and nodelist directories but for the sample edition, no work
	// directory, the ready data files and the apply section.
	void FreshWeek()
	{
		for (const char *dir : {"FIDO/IN", "FIDO/NL", "FIDO/!99"}) {
			testsupport::RemoveHostTree(Host(dir));
		}
		testsupport::MakeHostDir(Host("FIDO/IN"));
		testsupport::MakeHostDir(Host("FIDO/NL"));
		Write("FIDO/NL/NODELIST.334", SampleList());
		ASSERT_EQ(WriteDataFiles({"--debian"}), 0);
		Config(ApplySection);
	}
	std::vector<std::string> Names(std::string_view relative) const
	{
		return HostNames(Host(relative));
	}
	// A host program makenl in BIN that writes the directory it runs in to RAN.TXT, and
	// the options that put BIN first along PATH.
	testsupport::RunOptions WithRecordingMakenl()
	{
		Write("BIN/makenl", "#!/bin/sh\npwd > " + Host("RAN.TXT") + "\n");
		::chmod(Host("BIN/makenl").c_str(), 0755);
		testsupport::RunOptions options;
		const char *path = std::getenv("PATH");
		options.env["PATH"] = Host("BIN") + ":" + (path ? path : "/usr/bin:/bin");
		return options;
	}
};

} // namespace autotest
