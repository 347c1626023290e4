// TextToNumber and the name and text helpers, each against a plain reference over
// std::string, and the new edition's name made from a nodediff's and a nodelist's name.
// Input: two bytes, the positions for CopyRange, then the text (cut at 255 characters, as
// a ShortString holds it); for the new edition's name the text is split at its first NUL
// byte into the nodediff's name and the nodelist's.
#include "apply/applier.h"
#include "fileutil/strings.h"
#include "fuzz/support/reference.h"
#include "fuzz/support/scratch.h"
#include "platform/base/short_string.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{

std::string Before(const std::string &s, std::size_t at)
{
	return at == std::string::npos ? s : s.substr(0, at);
}

std::string After(const std::string &s, std::size_t at)
{
	return at == std::string::npos ? s : s.substr(at + 1);
}

void Expect(const String255 &got, const std::string &want, const char *what, const std::string &s)
{
	FUZZ_CHECK(got.view() == want, std::string(what) + " of \"" + s + "\" gave \"" + got.str() +
	                                   "\", not \"" + want + "\"");
}

// The new edition's name by its rule: the nodelist's directory and the base of its file
// name, a ".", the extension of the nodediff's file name when it is three digits; no name for an empty base or
// one that, with an extension of at least three for the temporary file, passes 255.
void CheckOutputName(std::string_view text)
{
	const std::size_t nul = text.find('\0');
	const std::string diff(text.substr(0, nul));
	const std::string list(nul == std::string_view::npos ? "" : text.substr(nul + 1));
	const std::size_t list_file = list.find_last_of("\\/:") + 1; // 0 when none
	const std::string directory = list.substr(0, list_file);
	const std::string list_name = list.substr(list_file);
	const std::string base = Before(list_name, list_name.find('.'));
	const std::string diff_name = diff.substr(diff.find_last_of("\\/:") + 1);
	const std::string number = After(diff_name, diff_name.find('.'));
	// Any other number is read from the nodediff's lines, not from its name.
	if (number.size() != 3 || number.find_first_not_of("0123456789") != std::string::npos) {
		return;
	}
	OutputNameCheck want = OutputNameCheck::Usable;
	if (base.empty()) {
		want = OutputNameCheck::EmptyBase;
	} else if (directory.size() + base.size() + 1 + std::max<std::size_t>(number.size(), 3) >
	           255) {
		want = OutputNameCheck::TooLong;
	}
	const OutputNameCheck check = MakeOutputName(String255(diff), String255(list));
	FUZZ_CHECK(check == want,
	           "the check of the new edition's name for \"" + diff + "\" and \"" + list + "\"");
	const std::string name =
	    want == OutputNameCheck::Usable ? directory + base + "." + number : "";
	FUZZ_CHECK(OutputName.view() == name,
	           "the new edition's name is \"" + OutputName.str() + "\", not \"" + name + "\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	if (size < 2) {
		return 0;
	}
	const uint8_t a = data[0];
	const uint8_t b = data[1];
	const std::string given(reinterpret_cast<const char *>(data + 2), size - 2);
	const String255 text(given);
	const std::string s = given.substr(0, 255);
	FUZZ_CHECK(text.view() == s, "a ShortString holds the first 255 characters");
	FUZZ_CHECK(ShortString<12>(given).view() == given.substr(0, 12),
	           "a short one its first 12");
	FUZZ_CHECK((text + text).view() == (s + s).substr(0, 255), "a joined text is cut at 255");

	const int32_t number = TextToNumber(text);
	const int32_t want = fuzzsupport::ReferenceNumber(s);
	FUZZ_CHECK(number == want, "TextToNumber(\"" + s + "\") gave " + std::to_string(number) +
	                               ", not " + std::to_string(want));

	std::string upper = s;
	for (char &c : upper) {
		if (c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 0x20);
		}
	}
	Expect(UpperCase(text), upper, "UpperCase", s);
	std::string no_spaces = s;
	std::erase(no_spaces, ' ');
	Expect(RemoveSpaces(text), no_spaces, "RemoveSpaces", s);
	const std::size_t first_kept = s.find_first_not_of(' ');
	Expect(TrimLeadingSpaces(text), first_kept == std::string::npos ? "" : s.substr(first_kept),
	       "TrimLeadingSpaces", s);

	std::string range;
	if (b >= a) {
		const std::size_t from = a == 0 ? 0 : a - 1u;
		if (from < s.size()) {
			range = s.substr(from, static_cast<std::size_t>(b - a) + 1);
		}
	}
	Expect(CopyRange(text, a, b), range, "CopyRange", s);

	Expect(NameWithoutExt(text), Before(s, s.find('.')), "NameWithoutExt", s);
	Expect(ExtensionOf(text), After(s, s.find('.')), "ExtensionOf", s);
	const std::size_t slash = s.rfind('\\');
	Expect(DirectoryOf(text), slash == std::string::npos ? "" : s.substr(0, slash + 1),
	       "DirectoryOf", s);
	Expect(FileNameOf(text), After(s, slash), "FileNameOf", s);
	if (slash != std::string::npos) {
		Expect(DirectoryOf(text) + FileNameOf(text), s, "DirectoryOf + FileNameOf", s);
	}
	const std::size_t separator = s.find_last_of("\\/:");
	FUZZ_CHECK(FileNamePos(text) == (separator == std::string::npos ? 1 : separator + 2),
	           "FileNamePos of \"" + s + "\"");
	CheckOutputName(s);
	return 0;
}
