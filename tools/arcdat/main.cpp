// korvel-arcdat: lists and writes the bulletin board's archiver data files, ARCHIVE.DAT
// (the archiver path) and ARCUTILS.DAT (one extraction command per archive type), for
// systems that have no bulletin board to write them. The records are those the automatic
// mode reads, at the same byte offsets.
#include "auto/archive.h"
#include "platform/host/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Exit codes, in the sysexits scheme.
constexpr int ExitOk = 0;
constexpr int ExitUsage = 64;
constexpr int ExitDataError = 65;
constexpr int ExitNoInput = 66;
constexpr int ExitCannotCreate = 73;
constexpr int ExitIoError = 74;

// The default directory named here is set in main, so the two have to change together.
constexpr const char *UsageText =
    "Usage: korvel-arcdat [-d DIR] list\n"
    "       korvel-arcdat [-d DIR] [-f] [-p PATH] write [--debian] [-i FILE] [TYPE=COMMAND]...\n"
    "       korvel-arcdat debian\n"
    "\n"
    "  list    shows the archiver path of ARCHIVE.DAT and every definition of\n"
    "          ARCUTILS.DAT, as TYPE=COMMAND lines\n"
    "  write   writes both files: the definitions given (--debian: the ready ones\n"
    "          for the Debian archivers first; a TYPE given replaces its ready one)\n"
    "  debian  prints the ready definitions\n"
    "\n"
    "  -d DIR   directory of the two files (default BRISKEL/DATA, the \\BRISKEL\\DATA\n"
    "           of the drive mapped to the current directory)\n"
    "  -f       replace files that exist (they may hold a bulletin board's settings)\n"
    "  -p PATH  archiver path put before every command, ending in a backslash\n"
    "           (default empty: the archivers are found along PATH)\n"
    "  -i FILE  read TYPE=COMMAND lines from FILE (- for standard input); blank\n"
    "           lines and lines starting with ; or # are skipped\n";

// Types are compared exactly by Put and so must be in upper case. ParseLine sees to that and to
// the lengths for definitions given by the user; the ready ones below do not pass through it and
// must already conform.
struct Definition {
	std::string type;
	std::string command;
};

// The archivers Debian packages for the seven archive types the automatic mode knows.
// Each unpacks without the members' directories and replaces files of the same name.
const Definition DebianDefinitions[] = {
    {"ZIP", "UNZIP -o -j"},   // unzip
    {"ARJ", "ARJ e -y"},      // arj
    {"ARC", "ARC eo"},        // arc
    {"LZH", "LHA xfi"},       // lhasa
    {"RAR", "UNAR -q -f -D"}, // unar
    {"ZOO", "UNAR -q -f -D"}, // unar
    {"PAK", "UNAR -q -f -D"}, // unar
};

// Bytes shown as they are when printable ASCII, otherwise as \xNN.
std::string Shown(std::string_view s)
{
	std::string out;
	for (const char ch : s) {
		// Through unsigned char, bytes from 0x80 up do not turn negative: 0xE9 is shown as \xE9. A
		// backslash is printable and stays single, as archiver paths need.
		const auto c = static_cast<unsigned char>(ch);
		if (c >= 0x20 && c < 0x7F) {
			out += ch;
		} else {
			char hex[8];
			std::snprintf(hex, sizeof hex, "\\x%02X", c);
			out += hex;
		}
	}
	return out;
}

bool ReadWhole(const std::string &path, std::string &bytes)
{
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		return false;
	}
	std::ostringstream s;
	s << in.rdbuf();
	bytes = s.str();
	// An empty file is a successful read that gives no bytes, so List reports it as too short and
	// not as unreadable.
	return !in.bad();
}

int List(const std::string &dir)
{
	const std::string archive_path = dir + "/ARCHIVE.DAT";
	const std::string arcutils_path = dir + "/ARCUTILS.DAT";
	std::string settings;
	std::string definitions;
	if (!ReadWhole(archive_path, settings) || !ReadWhole(arcutils_path, definitions)) {
		std::cerr << "korvel-arcdat: cannot read " << archive_path << " and "
		          << arcutils_path << ": " << std::strerror(errno) << "\n";
		return ExitNoInput;
	}
	// Damaged contents are described rather than refused: from here on the exit code is ExitOk,
	// whatever the files hold.
	if (settings.size() < archive_dat::RecordSize) {
		std::cout << "ARCHIVE.DAT: shorter than one record (" << settings.size()
		          << " bytes): korvel -AUTO stops with run-time error 100\n";
	} else {
		uint8_t record[archive_dat::RecordSize];
		std::memcpy(record, settings.data(), sizeof record);
		std::cout << "ARCHIVE.DAT: archiver path \"" << Shown(ArchiverPathOf(record).view())
		          << "\"\n";
	}
	// Only whole records are listed; the division drops a partial one at the end, which the
	// remainder check further down reports.
	const std::size_t whole = definitions.size() / arcutils_dat::RecordSize;
	std::cout << "ARCUTILS.DAT: " << whole << (whole == 1 ? " definition\n" : " definitions\n");
	for (std::size_t i = 0; i < whole; ++i) {
		uint8_t record[arcutils_dat::RecordSize];
		std::memcpy(record, definitions.data() + i * arcutils_dat::RecordSize,
		            sizeof record);
		const String255 type = ArchiveTypeOf(record);
		std::cout << Shown(type.view()) << "=" << Shown(ExtractCommandOf(record).view());
		// Starts false for an empty type, so that is marked as never used too. Only the letters a
		// to z count against a type; digits and other characters pass.
		bool upper = !type.empty();
		for (const char c : type.view()) {
			upper = upper && !(c >= 'a' && c <= 'z');
		}
		if (!upper) {
			std::cout << "    (never used: the type must be in upper case)";
		}
		std::cout << "\n";
	}
	if (whole == 0) {
		std::cout
		    << "  (korvel -AUTO stops with run-time error 100 at the first archive)\n";
	}
	if (definitions.size() % arcutils_dat::RecordSize != 0) {
		std::cout << "  (" << definitions.size() % arcutils_dat::RecordSize
		          << " bytes after the last whole record: korvel -AUTO stops with run-time "
		             "error 100 if it reads that far)\n";
	}
	return ExitOk;
}

bool ParseLine(const std::string &line, Definition &d, std::string &why)
{
	// The first equals sign divides the line, so a command may contain others: "ZIP=X a=b" gives
	// type "ZIP" and command "X a=b". Blanks around the sign are kept as part of either side.
	const std::size_t eq = line.find('=');
	if (eq == std::string::npos || eq == 0) {
		why = "not TYPE=COMMAND";
		return false;
	}
	d.type = line.substr(0, eq);
	d.command = line.substr(eq + 1);
	// Upper case is forced before the definition reaches Put, so "zip" replaces "ZIP" instead of
	// standing beside it as a type that is never used.
	for (char &c : d.type) {
		if (c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 'a' + 'A');
		}
	}
	if (d.type.size() > arcutils_dat::MaxType) {
		why = "type longer than " + std::to_string(arcutils_dat::MaxType) + " characters";
		return false;
	}
	if (d.command.empty() || d.command.size() > arcutils_dat::MaxCommand) {
		why = "command empty or longer than " + std::to_string(arcutils_dat::MaxCommand) +
		      " characters";
		return false;
	}
	return true;
}

// Adds a definition, replacing an earlier one of the same type in its place.
void Put(std::vector<Definition> &list, const Definition &d)
{
	// Replacing in place keeps the order of the records: a new ZIP command after the ready
	// definitions still comes first in ARCUTILS.DAT.
	for (Definition &existing : list) {
		if (existing.type == d.type) {
			existing = d;
			return;
		}
	}
	list.push_back(d);
}

// Appends to lines, so several -i files and definitions from the command line add up in the order
// given. False only when the file cannot be opened.
bool ReadLines(const std::string &file, std::vector<std::string> &lines)
{
	std::ifstream in;
	std::istream *src = &std::cin;
	if (file != "-") {
		in.open(file);
		if (!in) {
			return false;
		}
		src = &in;
	}
	std::string line;
	while (std::getline(*src, line)) {
		// The carriage return of a DOS text file goes first; otherwise it would end up in the
		// command, and a blank line would not be seen as blank.
		if (!line.empty() && line.back() == '\r') {
			line.pop_back();
		}
		// Leading blanks are dropped before the comment test, so an indented "; note" is skipped
		// as well. Trailing blanks stay in the command.
		const std::size_t start = line.find_first_not_of(" \t");
		if (start == std::string::npos || line[start] == ';' || line[start] == '#') {
			continue;
		}
		lines.push_back(line.substr(start));
	}
	return true;
}

bool WriteFile(const std::string &path, const std::string &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	// A failed open needs no check of its own: the stream stays in its failed state through the
	// write. Closing before the test matters, as buffered bytes may only reach the disk then.
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	out.close();
	return static_cast<bool>(out);
}

// Makes a length byte followed by the text, padded with zeros to room + 1 bytes: "ARJ" with room 5
// gives 3, A, R, J, 0, 0. The text must not be longer than room, or the field would grow and push
// the fields behind it to wrong offsets; ParseLine and Write check this for what the user gives.
std::string CountedField(const std::string &text, std::size_t room)
{
	std::string field(room + 1, '\0');
	field[0] = static_cast<char>(text.size());
	field.replace(1, text.size(), text);
	return field;
}

int Write(const std::string &dir, bool force, const std::string &archiver_path,
          const std::vector<Definition> &definitions)
{
	if (archiver_path.size() > archive_dat::MaxPath) {
		std::cerr << "korvel-arcdat: the archiver path is longer than "
		          << archive_dat::MaxPath << " characters\n";
		return ExitDataError;
	}
	if (definitions.empty()) {
		std::cerr
		    << "korvel-arcdat: no definitions to write (give TYPE=COMMAND or --debian)\n";
		return ExitUsage;
	}
	const std::string archive_path = dir + "/ARCHIVE.DAT";
	const std::string arcutils_path = dir + "/ARCUTILS.DAT";
	// Both names are checked before anything is made or written, so a refusal over one file leaves
	// the other untouched too.
	for (const std::string &p : {archive_path, arcutils_path}) {
		if (!force && platform::HostEntryExists(p)) {
			std::cerr
			    << "korvel-arcdat: " << p
			    << " exists; -f replaces it (a bulletin board's own settings in it "
			       "are lost)\n";
			return ExitCannotCreate;
		}
	}
	if (const int err = platform::MakeHostDirectories(dir); err != 0) {
		std::cerr << "korvel-arcdat: cannot make " << dir << ": " << std::strerror(err)
		          << "\n";
		return ExitCannotCreate;
	}
	// The leading zeros stand for the part of the record before the path, so that the path's
	// length byte falls at offset PathLength. The resize then fills the record to its full size.
	std::string settings(archive_dat::PathLength, '\0');
	settings += CountedField(archiver_path, archive_dat::MaxPath);
	settings.resize(archive_dat::RecordSize, '\0');
	std::string records;
	for (const Definition &d : definitions) {
		// The command field follows the type field directly, and each record is padded to
		// RecordSize because List, like any reader by index, finds record i at i * RecordSize.
		std::string record = CountedField(d.type, arcutils_dat::MaxType);
		record += CountedField(d.command, arcutils_dat::MaxCommand);
		record.resize(arcutils_dat::RecordSize, '\0');
		records += record;
	}
	if (!WriteFile(archive_path, settings) || !WriteFile(arcutils_path, records)) {
		std::cerr << "korvel-arcdat: cannot write in " << dir << ": "
		          << std::strerror(errno) << "\n";
		return ExitIoError;
	}
	// Only a note: the files are written already and the exit code stays ExitOk. With "C:\ARC",
	// the command "UNZIP -o -j" would become "C:\ARCUNZIP -o -j".
	if (!archiver_path.empty() && archiver_path.back() != '\\') {
		std::cerr << "korvel-arcdat: note: the archiver path does not end in a backslash "
		             "and is joined to each command as it stands\n";
	}
	std::cout << "Wrote " << archive_path << " and " << arcutils_path << " ("
	          << definitions.size()
	          << (definitions.size() == 1 ? " definition)\n" : " definitions)\n");
	return ExitOk;
}

// For a wrong call the text goes to standard error with a failing code; -h prints the same text to
// standard output and succeeds.
int Usage()
{
	std::cerr << UsageText;
	return ExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
	std::string dir = "BRISKEL/DATA";
	std::string archiver_path;
	bool force = false;
	int i = 1;
	// Options count only before the command, and the first argument not recognised ends the loop
	// and is taken as the command. A -d or -p without a value ends up there too and leads to
	// Usage.
	for (; i < argc; ++i) {
		const std::string a = argv[i];
		if ((a == "-d" || a == "-p") && i + 1 < argc) {
			(a == "-d" ? dir : archiver_path) = argv[++i];
		} else if (a == "-f") {
			force = true;
		} else if (a == "-h" || a == "--help") {
			std::cout << UsageText;
			return ExitOk;
		} else {
			break;
		}
	}
	if (i >= argc) {
		return Usage();
	}
	const std::string command = argv[i++];
	// Extra arguments make this test and the next one fail, and the call then falls through to
	// Usage.
	if (command == "debian" && i == argc) {
		for (const Definition &d : DebianDefinitions) {
			std::cout << d.type << "=" << d.command << "\n";
		}
		return ExitOk;
	}
	if (command == "list" && i == argc) {
		return List(dir);
	}
	if (command != "write") {
		return Usage();
	}
	// The ready definitions go straight into this list while the user's wait in lines until all
	// arguments are read. That is why a given TYPE replaces its ready one even when --debian comes
	// after it.
	std::vector<Definition> definitions;
	std::vector<std::string> lines;
	for (; i < argc; ++i) {
		const std::string a = argv[i];
		if (a == "--debian") {
			for (const Definition &d : DebianDefinitions) {
				Put(definitions, d);
			}
		} else if (a == "-i" && i + 1 < argc) {
			if (!ReadLines(argv[++i], lines)) {
				std::cerr << "korvel-arcdat: cannot read " << argv[i] << "\n";
				return ExitNoInput;
			}
		} else {
			// Anything else after write is taken as a definition, so a -f placed here is refused
			// by ParseLine as not TYPE=COMMAND.
			lines.push_back(a);
		}
	}
	// One bad line ends the run before Write is called, so no file is touched. When a type is
	// given twice, the later line wins.
	for (const std::string &line : lines) {
		Definition d;
		std::string why;
		if (!ParseLine(line, d, why)) {
			std::cerr << "korvel-arcdat: " << Shown(line) << ": " << why << "\n";
			return ExitDataError;
		}
		Put(definitions, d);
	}
	return Write(dir, force, archiver_path, definitions);
}
