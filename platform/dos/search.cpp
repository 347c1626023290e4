// Directory searches (4Eh, 4Fh) and the disk transfer area (1Ah, 2Fh). A search takes a
// snapshot of the host directory's names at its start, so its order is stable, and looks
// at each entry only when reporting it. Its state lives in a small table here; the
// record's reserved bytes name the slot and its generation.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"

#include <sys/stat.h>

namespace dos
{

using namespace internal;

namespace
{

// Where the search state sits in the record's 21 reserved bytes.
constexpr std::size_t ReservedDrive = 0;      // 1 byte: drive number, 1 = A:
constexpr std::size_t ReservedSlot = 1;       // 16 bits: slot in the table
constexpr std::size_t ReservedGeneration = 3; // 32 bits: the slot's search
constexpr std::size_t ReservedMask = 7;       // 1 byte: the attribute mask

// DOS never closes a search, so the least recently used is recycled when the table is full. A walk
// down a path of 255 characters holds at most one search a level, 127 levels at the most.
constexpr std::size_t SearchSlots = 128;

struct Search {
	bool active = false;
	uint32_t generation = 0;
	uint32_t last_used = 0; // the table's clock at the last call that used it
	uint8_t drive = 0;
	uint8_t mask = 0;
	std::string dir;             // host directory
	std::vector<DosEntry> names; // matching entries, in the host's order
	std::size_t next = 0;
};

struct SearchTable {
	std::array<Search, SearchSlots> slots{};
	uint32_t last_generation = 0; // also the clock of last_used
};

SearchTable &Searches()
{
	static SearchTable table;
	return table;
}

SearchRecord default_dta;
SearchRecord *current_dta = &default_dta;

void Put16(SearchRecord &r, std::size_t at, uint16_t v)
{
	r.bytes[at] = static_cast<uint8_t>(v & 0xFF);
	r.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(SearchRecord &r, std::size_t at, uint32_t v)
{
	Put16(r, at, static_cast<uint16_t>(v & 0xFFFF));
	Put16(r, at + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t Get16(const SearchRecord &r, std::size_t at)
{
	return static_cast<uint16_t>(r.bytes[at] | r.bytes[at + 1] << 8);
}

uint32_t Get32(const SearchRecord &r, std::size_t at)
{
	return static_cast<uint32_t>(Get16(r, at)) | static_cast<uint32_t>(Get16(r, at + 2)) << 16;
}

std::size_t TakeSlot()
{
	SearchTable &t = Searches();
	std::size_t chosen = 0;
	for (std::size_t i = 0; i < SearchSlots; ++i) {
		if (!t.slots[i].active) {
			return i;
		}
		// DOS never closes a search: when the table is full the one left unused longest
		// goes, so a search still being walked survives the searches made inside it.
		if (t.slots[i].last_used < t.slots[chosen].last_used) {
			chosen = i;
		}
	}
	return chosen;
}

// The entries a search will consider: those whose DOS name (the 8.3 name or its alias)
// matches the pattern, and "." and ".." in subdirectories when asked for.
std::vector<DosEntry> Snapshot(const std::string &dir, std::string_view pattern, bool with_dots)
{
	std::vector<DosEntry> names;
	if (with_dots) {
		for (const char *dot : {".", ".."}) {
			if (WildcardMatches(pattern, dot)) {
				names.push_back(DosEntry{dot, dot});
			}
		}
	}
	for (DosEntry &e : ListDirectory(dir)) {
		if (WildcardMatches(pattern, e.dos)) {
			names.push_back(std::move(e));
		}
	}
	return names;
}

// Fills the record with the next entry that still exists and passes the mask.
bool ReportNext(Search &s, std::size_t slot, SearchRecord &record)
{
	while (s.next < s.names.size()) {
		const DosEntry &entry = s.names[s.next++];
		const std::string &name = entry.host;
		const bool dots = name == "." || name == "..";
		const std::string host =
		    dots ? s.dir + (name == "." ? "" : "/..") : s.dir + "/" + name;
		struct stat lst {
		};
		if ((dots ? platform::HostStat(host, lst) : platform::HostLstat(host, lst)) != 0) {
			continue; // gone since the search began
		}
		const uint8_t a = AttributesOf(host, lst);
		if (a & (attr::Hidden | attr::System | attr::Directory) & ~s.mask) {
			continue;
		}
		uint64_t size = 0;
		std::time_t mtime = lst.st_mtime;
		if (S_ISLNK(lst.st_mode)) {
			struct stat target {
			};
			const bool resolves = platform::HostStat(host, target) == 0;
			if (resolves && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
				continue; // a link to a FIFO, socket or device: no file for DOS
			}
			if (resolves && S_ISREG(target.st_mode)) {
				size = static_cast<uint64_t>(target.st_size);
				mtime = target.st_mtime;
			}
		} else if (S_ISREG(lst.st_mode)) {
			size = static_cast<uint64_t>(lst.st_size);
		} else if (!S_ISDIR(lst.st_mode)) {
			continue; // a FIFO, socket or device file is invisible to DOS
		}
		record.bytes.fill(0);
		record.bytes[ReservedDrive] = static_cast<uint8_t>(s.drive + 1);
		Put16(record, ReservedSlot, static_cast<uint16_t>(slot));
		Put32(record, ReservedGeneration, s.generation);
		record.bytes[ReservedMask] = s.mask;
		record.bytes[search_record::Attribute] = a;
		const uint32_t packed = PackDateTime(mtime);
		Put16(record, search_record::Time, static_cast<uint16_t>(packed & 0xFFFF));
		Put16(record, search_record::Date, static_cast<uint16_t>(packed >> 16));
		Put32(record, search_record::Size,
		      size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size));
		const std::string &shown = entry.dos;
		record.bytes[search_record::Name] = static_cast<uint8_t>(shown.size());
		for (std::size_t i = 0; i < shown.size() && i < 12; ++i) {
			record.bytes[search_record::Name + 1 + i] = static_cast<uint8_t>(shown[i]);
		}
		return true;
	}
	return false;
}

} // namespace

uint8_t SearchRecord::Attribute() const
{
	return bytes[search_record::Attribute];
}

uint32_t SearchRecord::DateTime() const
{
	return static_cast<uint32_t>(Get16(*this, search_record::Date)) << 16 |
	       Get16(*this, search_record::Time);
}

uint32_t SearchRecord::Size() const
{
	return Get32(*this, search_record::Size);
}

ShortString<12> SearchRecord::Name() const
{
	const std::size_t n = std::min<std::size_t>(bytes[search_record::Name], 12);
	return ShortString<12>(std::string_view(
	    reinterpret_cast<const char *>(bytes.data() + search_record::Name + 1), n));
}

SearchRecord *GetDta()
{
	return current_dta;
}
void SetDta(SearchRecord *dta)
{
	current_dta = dta ? dta : &default_dta;
}

Error FindFirstDta(std::string_view pattern, uint8_t mask)
{
	pattern = AsciizPart(pattern);
	if (pattern.size() > MaxPathLength) {
		return Error::PathNotFound;
	}
	std::size_t split = 0;
	for (std::size_t i = 0; i < pattern.size(); ++i) {
		if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':') {
			split = i + 1;
		}
	}
	const std::string_view dir_part = pattern.substr(0, split);
	const std::string_view name_part = pattern.substr(split);
	return Guarded([&]() -> Outcome {
		Resolved res;
		if (const Outcome o = ResolveDirectory(dir_part, res); !o.ok()) {
			return o;
		}
		// A mask of only the volume label asks for the label, and drives here have none.
		if (name_part.empty() || mask == attr::VolumeLabel) {
			return Outcome::Fail(Error::NoMoreFiles);
		}
		const std::size_t slot = TakeSlot();
		Search &s = Searches().slots[slot];
		s = Search{};
		s.active = true;
		s.generation = ++Searches().last_generation;
		s.last_used = s.generation;
		s.drive = res.drive;
		s.mask = mask;
		s.dir = res.host;
		s.names =
		    Snapshot(res.host, name_part, !res.is_root && (mask & attr::Directory) != 0);
		if (!ReportNext(s, slot, *current_dta)) {
			s = Search{};
			return Outcome::Fail(Error::NoMoreFiles);
		}
		return Outcome::Ok();
	});
}

Error FindNextDta()
{
	SearchRecord &record = *current_dta;
	const std::size_t slot = Get16(record, ReservedSlot);
	const uint32_t generation = Get32(record, ReservedGeneration);
	if (slot >= SearchSlots) {
		return Error::NoMoreFiles;
	}
	Search &s = Searches().slots[slot];
	if (!s.active || s.generation != generation) {
		return Error::NoMoreFiles;
	}
	s.last_used = ++Searches().last_generation;
	if (!ReportNext(s, slot, record)) {
		s = Search{};
		return Error::NoMoreFiles;
	}
	return Error::None;
}

Error FindFirst(std::string_view pattern, uint8_t mask, SearchRecord &record)
{
	SearchRecord *saved = current_dta;
	current_dta = &record;
	const Error e = FindFirstDta(pattern, mask);
	current_dta = saved;
	return e;
}

Error FindNext(SearchRecord &record)
{
	SearchRecord *saved = current_dta;
	current_dta = &record;
	const Error e = FindNextDta();
	current_dta = saved;
	return e;
}

namespace internal
{

void ResetSearches()
{
	Searches() = SearchTable{};
	ResetAliases();
}

void ResetDta()
{
	default_dta = SearchRecord{};
	current_dta = &default_dta;
}

} // namespace internal
} // namespace dos
