#include "auto/remove_tree.h"

#include "fileutil/files.h"
#include "platform/dos/dos.h"

namespace
{

// The longest path handled whole: the capacity of a text. A longer one would be cut and
// could then name another directory (C:\AAAA...A cut short is a sibling), so an entry
// whose path does not fit is left alone instead.
constexpr std::size_t SearchPathLimit = String255::capacity;
constexpr std::string_view AllEntries = "*.*";

bool FitsSearch(std::size_t length_chars)
{
	return length_chars <= SearchPathLimit;
}

// Clears the read-only attribute of an entry of the work directory, which holds only what
// this program and its archivers put there: a read-only file an archive brought along
// would otherwise stay, and every later run would find its work directory taken.
void AllowRemoval(const String255 &path, uint8_t attributes)
{
	if ((attributes & dos::attr::ReadOnly) != 0) {
		dos::SetAttributes(
		    path.view(),
		    static_cast<uint8_t>(attributes & (dos::attr::Hidden | dos::attr::System)));
	}
}

// Empties dir, which ends in a backslash and fits a search with "*.*", and removes it
// unless it is to be kept.
void RemoveLevel(const String255 &dir, bool keep_self = false)
{
	const String255 pattern = dir + AllEntries;
	dos::SearchRecord entry;

	// Files first: everything that is neither a directory nor the volume label. A
	// symbolic link is reported as a file and so goes as a link.
	for (dos::Error found = dos::FindFirst(pattern.view(), dos::AnyEntryMask, entry);
	     found == dos::Error::None; found = dos::FindNext(entry)) {
		const auto name = entry.Name();
		if ((entry.Attribute() & (dos::attr::Directory | dos::attr::VolumeLabel)) != 0) {
			continue;
		}
		if (FitsSearch(dir.size() + name.size())) {
			AllowRemoval(dir + name, entry.Attribute());
			DeleteMatching(dir + name);
		}
	}

	// Then each subdirectory, emptied and removed before the next one is looked at.
	for (dos::Error found = dos::FindFirst(pattern.view(), dos::AnyEntryMask, entry);
	     found == dos::Error::None; found = dos::FindNext(entry)) {
		const auto name = entry.Name();
		if ((entry.Attribute() & dos::attr::Directory) == 0 || name.At(1) == '.') {
			continue;
		}
		if (FitsSearch(dir.size() + name.size() + 1 + AllEntries.size())) {
			AllowRemoval(dir + name, entry.Attribute());
			RemoveLevel(dir + name + "\\");
		}
	}

	if (keep_self) {
		return;
	}
	// Fails when something stayed behind or the directory is current; that is silent.
	String255 self = dir;
	self.SetLength(self.size() - 1);
	dos::RemoveDirectory(self.view());
}

} // namespace

namespace
{

// The directory path with one trailing backslash, when it may be walked: not a drive's
// root, short enough for a search, and a real directory (a link put in its place shows as
// a plain file, and walking through it would empty whatever it leads to).
bool WalkableDir(const String255 &path, String255 &dir)
{
	dir = path;
	if (dir.At(dir.size()) == '\\') {
		dir.SetLength(dir.size() - 1);
	}
	// An empty path or a bare drive would name the root of a drive: never emptied here.
	if (dir.empty() || (dir.size() == 2 && dir.At(2) == ':')) {
		return false;
	}
	if (!FitsSearch(dir.size() + 1 + AllEntries.size())) {
		return false;
	}
	const dos::Result<uint8_t> attributes = dos::GetAttributes(dir.view());
	if (!attributes.ok() || (attributes.value & dos::attr::Directory) == 0) {
		return false;
	}
	dir.Append('\\');
	return true;
}

// True when the directory (ending in a backslash) holds any entry.
bool HoldsEntries(const String255 &dir)
{
	dos::SearchRecord entry;
	for (dos::Error found = dos::FindFirst((dir + AllEntries).view(), dos::AnyEntryMask, entry);
	     found == dos::Error::None; found = dos::FindNext(entry)) {
		if (entry.Name().At(1) != '.') {
			return true;
		}
	}
	return false;
}

// What the DOS names could not remove (a file named after a device, NUL.346, is the
// device for DOS) goes by the host's names: nothing left in the work directory may stop
// a later run.
void EmptyByHostNames(const String255 &dir)
{
	String255 self = dir;
	self.SetLength(self.size() - 1);
	dos::EmptyByHostNames(self.view());
}

} // namespace

void RemoveDirTree(const String255 &path)
{
	String255 dir;
	if (WalkableDir(path, dir)) {
		RemoveLevel(dir);
		String255 self = dir;
		self.SetLength(self.size() - 1);
		if (dos::GetAttributes(self.view()).ok()) {
			EmptyByHostNames(dir);
			dos::RemoveDirectory(self.view());
		}
	}
}

void EmptyDirTree(const String255 &path)
{
	String255 dir;
	if (WalkableDir(path, dir)) {
		RemoveLevel(dir, true);
		if (HoldsEntries(dir)) {
			EmptyByHostNames(dir);
		}
	}
}

bool MakeFreshDir(const String255 &path)
{
	// A link shows as a plain file: removing it removes the link alone.
	const dos::Result<uint8_t> before = dos::GetAttributes(path.view());
	if (before.ok() && (before.value & dos::attr::Directory) == 0) {
		dos::Delete(path.view());
	} else if (before.ok()) {
		RemoveDirTree(path);
	}
	MakeDirChain(path);
	const dos::Result<uint8_t> after = dos::GetAttributes(path.view());
	if (!after.ok() || (after.value & dos::attr::Directory) == 0) {
		return false;
	}
	// Anything that stayed behind (a read-only file) could be taken for a file of this run.
	dos::SearchRecord entry;
	for (dos::Error found =
	         dos::FindFirst((path + "\\" + AllEntries).view(), dos::AnyEntryMask, entry);
	     found == dos::Error::None; found = dos::FindNext(entry)) {
		if (entry.Name().At(1) != '.') {
			return false;
		}
	}
	return true;
}
