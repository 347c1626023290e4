// The nodediff applier of the automatic mode, on a scratch drive. Input: the old edition,
// a NUL byte, then the nodediff (no NUL: the whole input is the nodediff and the old
// edition is empty); for an input of odd length a file already stands at the new
// edition's name, and for one whose length is a multiple of three verification only warns.
// The application must come to what a plain reference applier computes: the same new
// edition and net count, or a failure that leaves nothing of its own behind and the file
// that stood at the new edition's name as it was. A verified application's result always
// carries the checksum its first line states.
#include "apply/applier.h"
#include "apply/crc16.h"
#include "apply/verify.h"
#include "fuzz/support/reference.h"
#include "fuzz/support/scratch.h"
#include "platform/rtl/rtl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace
{

using fuzzsupport::ReferenceText;

constexpr std::string_view EarlierEdition = ";A an edition written before\r\n";

struct Expected {
	std::string edition;
	int16_t nodes_added = 0;
};

// The nodediff applied by its rules: the first lines must be equal; "A", "C" and "D" at
// the start of a line take a count; a command whose file ends before its count is done
// fails the application, and so does a nodediff that ends before the old edition does.
std::optional<Expected> ReferenceApply(std::string_view list, std::string_view diff)
{
	if (ReferenceText{diff}.ReadLn() != ReferenceText{list}.ReadLn()) {
		return std::nullopt;
	}
	ReferenceText d{diff};
	ReferenceText l{list};
	Expected e;
	for (;;) {
		const std::string line = d.ReadLn();
		const char command = line.empty() ? '\0' : line[0];
		if (command == 'A' || command == 'C' || command == 'D') {
			const int32_t count =
			    fuzzsupport::ReferenceNumber(std::string_view(line).substr(1));
			ReferenceText &source = command == 'A' ? d : l;
			for (int32_t i = 0; i < count; ++i) {
				if (source.Eof()) {
					return std::nullopt;
				}
				const std::string copied = source.ReadLn();
				if (command == 'D') {
					e.nodes_added = static_cast<int16_t>(e.nodes_added - 1);
					continue;
				}
				if (command == 'A') {
					e.nodes_added = static_cast<int16_t>(e.nodes_added + 1);
				}
				e.edition += copied + "\r\n";
			}
		}
		if (d.Eof()) {
			return l.Eof() ? std::optional<Expected>(e) : std::nullopt;
		}
	}
}

// True when the edition's first line states a checksum that the bytes after its line feed
// do not have (computed a bit at a time).
bool ChecksumWrong(std::string_view edition)
{
	const std::size_t lf = edition.find('\n');
	std::string_view first = edition.substr(0, lf);
	if (!first.empty() && first.back() == '\r') {
		first.remove_suffix(1);
	}
	const int32_t stated = fuzzsupport::ReferenceStatedChecksum(first);
	if (stated < 0) {
		return stated == -2; // a field that is no number is a wrong checksum
	}
	const std::string_view rest =
	    lf == std::string_view::npos ? std::string_view() : edition.substr(lf + 1);
	return Crc16Bitwise(0, reinterpret_cast<const uint8_t *>(rest.data()), rest.size()) !=
	       stated;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
	const fuzzsupport::Split input = fuzzsupport::SplitAt(data, size, '\0');
	const std::string_view list = input.second.data() ? input.first : std::string_view();
	const std::string_view diff = input.second.data() ? input.second : input.first;

	const fuzzsupport::Session session;
	fuzzsupport::EmptyDrive('C');
	fuzzsupport::WriteHostFile('C', "NODELIST.001", list);
	fuzzsupport::WriteHostFile('C', "NODEDIFF.002", diff);
	const bool earlier = size % 2 == 1;
	if (earlier) {
		fuzzsupport::WriteHostFile('C', "NODELIST.002", EarlierEdition);
	}
	const bool refuse = size % 3 != 0;
	EditionVerification = refuse ? Verification::Refuse : Verification::WarnOnly;
	const std::size_t heap_before = rtl::HeapInUse();

	const bool applied = ApplyDiff(String255("NODEDIFF.002"), String255("NODELIST.001"));
	EditionVerification = Verification::Refuse;

	std::optional<Expected> expected = ReferenceApply(list, diff);
	if (expected && refuse && ChecksumWrong(expected->edition)) {
		expected.reset();
	}
	FUZZ_CHECK(rtl::PendingIoError() == 0, "no I/O error is left pending");
	FUZZ_CHECK(rtl::HeapInUse() == heap_before, "the read buffers went back to the heap");
	FUZZ_CHECK(applied == expected.has_value(), applied ? "applied where the reference fails"
	                                                    : "failed where the reference applies");
	FUZZ_CHECK(OutputName == "NODELIST.002", "the new edition is named " + OutputName.str());
	FUZZ_CHECK(fuzzsupport::ReadHostFile('C', "NODELIST.001") == list,
	           "the old edition is kept");
	FUZZ_CHECK(fuzzsupport::ReadHostFile('C', "NODEDIFF.002") == diff, "the nodediff is kept");
	const std::vector<std::string> files = fuzzsupport::ListHostDir('C');
	if (!applied) {
		if (earlier) {
			FUZZ_CHECK(fuzzsupport::ReadHostFile('C', "NODELIST.002") == EarlierEdition,
			           "a failed application leaves the earlier edition as it was");
		}
		const std::vector<std::string> before =
		    earlier
		        ? std::vector<std::string>{"NODEDIFF.002", "NODELIST.001", "NODELIST.002"}
		        : std::vector<std::string>{"NODEDIFF.002", "NODELIST.001"};
		FUZZ_CHECK(files == before,
		           "a failed application leaves no file of its own behind");
		return 0;
	}
	FUZZ_CHECK(
	    (files == std::vector<std::string>{"NODEDIFF.002", "NODELIST.001", "NODELIST.002"}),
	    "an application leaves the new edition and nothing else");
	const std::string written = fuzzsupport::ReadHostFile('C', "NODELIST.002");
	FUZZ_CHECK(written == expected->edition, "the new edition is what the reference writes");
	FUZZ_CHECK(!refuse || !ChecksumWrong(written),
	           "a verified edition carries the checksum its first line states");
	FUZZ_CHECK(NodesAdded == expected->nodes_added,
	           "nodes added " + std::to_string(NodesAdded) + ", the reference counts " +
	               std::to_string(expected->nodes_added));
	return 0;
}
