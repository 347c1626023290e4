// The temporary file beside a final name, its commit and the one-step rename.
#include "fileutil/replace.h"

#include "fileutil/strings.h"
#include "platform/dos/by_path.h"
#include "platform/dos/dos.h"
#include "platform/host/file_system.h"
#include "platform/host/termination.h"

#include <string>
#include <sys/stat.h>

namespace
{

constexpr char NameDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t NameDigitCount = sizeof NameDigits - 1;

// Refuses a final name at which no file can be written or replaced: error pending. What
// stands there must be a file DOS can open (no FIFO, device or directory) and not
// read-only; the host's permissions on it do not matter, the rename needs only the
// directory's.
bool FinalNameUsable(const String255 &final_name)
{
	const dos::Result<uint16_t> probe = dos::Open(final_name.view(), dos::open_mode::Read);
	if (probe.error == dos::Error::FileNotFound) {
		return true;
	}
	if (!probe.ok()) {
		rtl::SetIoError(probe.error);
		return false;
	}
	dos::Close(probe.value);
	const dos::Result<uint8_t> attributes = dos::GetAttributes(final_name.view());
	if (attributes.ok() && (attributes.value & dos::attr::ReadOnly) != 0) {
		rtl::SetIoError(dos::Error::AccessDenied);
		return false;
	}
	return true;
}

// The host file each temporary name of this run was created as: a name swept by another
// run and taken again since names another file, which must never take the final name.
struct Made {
	String255 temp_name;
	dev_t device = 0;
	ino_t inode = 0;
};
constexpr std::size_t MaxMade = 8; // replacements written at once; the oldest is forgotten
Made MadeFiles[MaxMade];
std::size_t NextMade = 0;

bool HostIdentity(const String255 &name, dev_t &device, ino_t &inode)
{
	const dos::Result<std::string> host = dos::HostPathOf(name.view());
	struct stat st {
	};
	if (!host.ok() || platform::HostLstat(host.value, st) != 0) {
		return false;
	}
	device = st.st_dev;
	inode = st.st_ino;
	return true;
}

void NoteMade(const String255 &temp_name)
{
	Made *slot = &MadeFiles[NextMade % MaxMade];
	for (Made &m : MadeFiles) {
		if (m.temp_name == temp_name) {
			slot = &m; // made again: only the newest file counts
		}
	}
	if (slot == &MadeFiles[NextMade % MaxMade]) {
		++NextMade;
	}
	Made &m = *slot;
	m.temp_name = temp_name;
	if (!HostIdentity(temp_name, m.device, m.inode)) {
		m.temp_name = String255();
	}
}

// True unless the temporary name is known to have been made as another file than the one
// there now.
bool StillMade(const String255 &temp_name)
{
	for (const Made &m : MadeFiles) {
		if (!m.temp_name.empty() && m.temp_name == temp_name) {
			dev_t device = 0;
			ino_t inode = 0;
			return HostIdentity(temp_name, device, inode) && device == m.device &&
			       inode == m.inode;
		}
	}
	return true;
}

// The end of the program while a temporary file is still registered (the run-time error
// report, a Ctrl-Break, a halt) takes it along, as a termination signal does.
void RemoveLeftReplacement()
{
	platform::RemoveUnfinishedFile();
}

} // namespace

ReplaceStart CreateReplacement(const String255 &final_name, rtl::File &file, String255 &temp_name)
{
	temp_name = String255();
	if (!FinalNameUsable(final_name)) {
		return ReplaceStart::Refused;
	}
	const std::string name = final_name.str();
	const std::size_t file_at = FileNamePos(final_name) - 1;
	const std::size_t dot = name.find('.', file_at);
	const std::string stem = name.substr(0, dot) + ".$";
	for (std::size_t n = 0; n < NameDigitCount * NameDigitCount; ++n) {
		const std::string candidate =
		    stem + NameDigits[n / NameDigitCount] + NameDigits[n % NameDigitCount];
		// A termination signal between the create and the registration would leave the
		// file behind.
		platform::HoldTermination();
		const dos::Result<uint16_t> r = dos::CreateNew(candidate, 0);
		if (r.error == dos::Error::FileExists) {
			platform::ReleaseTermination();
			continue;
		}
		if (!r.ok()) {
			platform::ReleaseTermination();
			rtl::SetIoError(r.error);
			return ReplaceStart::NotCreated;
		}
		dos::Close(r.value);
		temp_name = String255(candidate);
		NoteMade(temp_name);
		platform::RemoveOnTermination(temp_name.view());
		platform::ReleaseTermination();
		rtl::AddExitProc(&RemoveLeftReplacement);
		rtl::Assign(file, temp_name.view());
		rtl::Reset(file, 1);
		return rtl::PendingIoError() == 0 ? ReplaceStart::Started
		                                  : ReplaceStart::NotCreated;
	}
	rtl::SetIoError(dos::Error::AccessDenied); // every name of the directory taken
	return ReplaceStart::NotCreated;
}

bool CloseReplacement(rtl::File &file)
{
	rtl::SetIoError(dos::CommitFile(file.handle));
	rtl::Close(file);
	return rtl::PendingIoError() == 0;
}

bool RenameReplacement(String255 &temp_name, const String255 &final_name)
{
	// Once renamed, the temporary name is free for another run: a signal from here on must
	// not remove what may be that run's file. Held back meanwhile, a signal finds either
	// the file in place or the temporary file registered again.
	platform::HoldTermination();
	// Swept away by another run and its name taken again: that run's file stays its own.
	if (!StillMade(temp_name)) {
		platform::KeepOnTermination();
		platform::ReleaseTermination();
		temp_name = String255();
		rtl::SetIoError(dos::Error::FileNotFound);
		return false;
	}
	platform::KeepOnTermination();
	rtl::SetIoError(dos::ReplaceFile(temp_name.view(), final_name.view()));
	const bool renamed = rtl::PendingIoError() == 0;
	if (!renamed) {
		platform::RemoveOnTermination(temp_name.view());
	}
	platform::ReleaseTermination();
	if (!renamed) {
		return false;
	}
	temp_name = String255();
	rtl::SetIoError(dos::CommitDirectoryOf(final_name.view()));
	return rtl::PendingIoError() == 0;
}

void LimitReplacementReaders(const String255 &temp_name, const String255 &source)
{
	if (!temp_name.empty()) {
		dos::LimitReadersTo(temp_name.view(), source.view());
	}
}

bool IsReplacementName(const String255 &name)
{
	const std::string_view text = name.view();
	const std::size_t dot = text.find('.');
	if (dot == 0 || dot == std::string_view::npos || text.size() != dot + 4 ||
	    text[dot + 1] != '$') {
		return false;
	}
	const std::string_view digits(NameDigits, NameDigitCount);
	return digits.find(text[dot + 2]) != std::string_view::npos &&
	       digits.find(text[dot + 3]) != std::string_view::npos;
}

uint32_t SweepReplacements(const String255 &dir, std::string_view base)
{
	uint32_t removed = 0;
	// No directory is the root, as for every path the run builds.
	const char last = dir.empty() ? '\\' : static_cast<char>(dir.At(dir.size()));
	const String255 in =
	    dir.empty() ? String255("\\") : last == ':' || last == '\\' ? dir : dir + "\\";
	dos::SearchRecord r;
	for (dos::Error e = dos::FindFirst((in + String255(base) + ".$??").view(), dos::FileSearchMask, r);
	     e == dos::Error::None; e = dos::FindNext(r)) {
		const String255 name = r.Name();
		if (IsReplacementName(name) && (r.Attribute() & dos::attr::ReadOnly) == 0 &&
		    dos::Delete((in + name).view()) == dos::Error::None) {
			++removed;
		}
	}
	return removed;
}

void DropReplacement(rtl::File &file, String255 &temp_name)
{
	if (file.mode != rtl::FileMode::Closed) {
		rtl::Close(file);
	}
	if (!temp_name.empty()) {
		rtl::SetIoError(dos::Delete(temp_name.view()));
		platform::KeepOnTermination();
		temp_name = String255();
	}
}

uint16_t ReplaceWhole(const String255 &final_name, std::string_view text)
{
	static rtl::File file;
	static String255 temp_name;
	if (CreateReplacement(final_name, file, temp_name) != ReplaceStart::Started) {
		const uint16_t error = rtl::TakeIoError();
		DropReplacement(file, temp_name);
		rtl::TakeIoError();
		return error;
	}
	rtl::BlockWrite(file, text.data(), static_cast<uint32_t>(text.size()));
	if (rtl::PendingIoError() == 0 && CloseReplacement(file)) {
		RenameReplacement(temp_name, final_name);
	}
	const uint16_t error = rtl::TakeIoError();
	DropReplacement(file, temp_name);
	rtl::TakeIoError();
	return error;
}
