/*
 * Checks how redirections are taken out of a command tail. ParseRedirections starts at the first
 * operator, cuts each operator and its name from the parameters and records the name in a heap
 * block, one per stream. ReleaseRedirections must follow in each case, even after a failure,
 * because names recorded before it still hold heap. The tests compare heap use before and after to
 * show that nothing stays behind.
 */
#include "platform/rtl/rtl.h"
#include "spawn/env.h"
#include "spawn/redirection.h"
#include "spawn_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using spawntest::SpawnTest;

struct Parsed {
	bool ok = false;
	std::string params, in, out, err;
};

class RedirectionTest : public SpawnTest
{
protected:
	// Copies the texts out before the blocks are released, so the result outlives them. The
	// release must also set the three pointers back to null.
	Parsed Parse(const std::string &text)
	{
		String255 params(text);
		RedirectionName in = nullptr, out = nullptr, err = nullptr;
		Parsed p;
		p.ok = ParseRedirections(params, FindFirstOf(params, "<>"), in, out, err);
		p.params = params.str();
		p.in = RedirectionText(in).str();
		p.out = RedirectionText(out).str();
		p.err = RedirectionText(err).str();
		ReleaseRedirections(in, out, err);
		EXPECT_EQ(in, nullptr);
		EXPECT_EQ(out, nullptr);
		EXPECT_EQ(err, nullptr);
		return p;
	}
};

TEST_F(RedirectionTest, TakesOutAndRecords)
{
	const std::size_t heap_before = rtl::HeapInUse();
	// A ">" kept at the front of a recorded name marks appending: ">>OUT.TXT" is recorded as
	// ">OUT.TXT". When a stream is redirected twice the result is false and the first name stays,
	// while the second is still cut out. In "A <>X" the "<" has no name, because ">" is itself a
	// separator.
	struct Case {
		const char *text;
		bool ok;
		const char *params;
		const char *in;
		const char *out;
		const char *err;
	} cases[] = {
	    {"/C X.EXE A.ARJ *.* >NUL", true, "/C X.EXE A.ARJ *.* ", "", "NUL", ""},
	    // The blank before each operator and the one that ended each name stay.
	    {"A <IN.TXT >>OUT.TXT B", true, "A   B", "IN.TXT", ">OUT.TXT", ""},
	    {"<IN", true, "", "IN", "", ""},
	    {"A > \t NUL B", true, "A  B", "", "NUL", ""},
	    {"A >&ERR.TXT", true, "A ", "", "", "ERR.TXT"},
	    {"A >&>ERR.TXT", true, "A ", "", "", ">ERR.TXT"},
	    {"A >>&X", true, "A ", "", ">&X", ""}, // the ampersand only right after ">"
	    {"A >X >&Y <Z", true, "A   ", "Z", "X", "Y"},
	    {"A>X<Y", true, "A", "Y", "X", ""},
	    {">C:\\TMP\\X.TXT", true, "", "", "C:\\TMP\\X.TXT", ""},
	    // A name ends at every separator, which stays in the parameters.
	    {"A >X,B", true, "A ,B", "", "X", ""},
	    {"A >X;B", true, "A ;B", "", "X", ""},
	    {"A >X+B", true, "A +B", "", "X", ""},
	    {"A >X=B", true, "A =B", "", "X", ""},
	    {"A >X/B", true, "A /B", "", "X", ""},
	    {"A >X[B]", true, "A [B]", "", "X", ""},
	    {"A >X|B", true, "A |B", "", "X", ""},
	    {"A >X\"B", true, "A \"B", "", "X", ""},
	    // Quotes give no protection.
	    {"ECHO \"a>b\" c", true, "ECHO \"a\" c", "", "b", ""},
	    {"ECHO \"<in\"", true, "ECHO \"\"", "in", "", ""},
	    // No name, and streams redirected twice.
	    {"A >", false, "A ", "", "", ""},
	    {"A >   ", false, "A ", "", "", ""},
	    {"A > ;X", false, "A ;X", "", "", ""},
	    {"A <>X", false, "A >X", "", "", ""},
	    {"A >&", false, "A ", "", "", ""},
	    {"A >X >>Y", false, "A  ", "", "X", ""},
	    {"A <X <Y", false, "A  ", "X", "", ""},
	    {"A >&X >&>Y", false, "A  ", "", "", "X"},
	};
	for (const Case &c : cases) {
		const Parsed p = Parse(c.text);
		EXPECT_EQ(p.ok, c.ok) << c.text;
		EXPECT_EQ(p.params, c.params) << c.text;
		EXPECT_EQ(p.in, c.in) << c.text;
		EXPECT_EQ(p.out, c.out) << c.text;
		EXPECT_EQ(p.err, c.err) << c.text;
	}
	EXPECT_EQ(rtl::HeapInUse(), heap_before);
}

// A block is a length byte, the text and a closing zero: "IN" takes 1 + 2 + 1 = 4 bytes and ">OUT"
// takes 1 + 4 + 1 = 6. The length does not count the zero.
TEST_F(RedirectionTest, RecordedBlockLayout)
{
	const std::size_t heap_before = rtl::HeapInUse();
	String255 params = "X <IN >>OUT";
	RedirectionName in = nullptr, out = nullptr, err = nullptr;
	// 3 is the position of "<" in the text, counted from one.
	ASSERT_TRUE(ParseRedirections(params, 3, in, out, err));
	EXPECT_EQ(rtl::HeapInUse() - heap_before, 4u + 6u);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(in), 4), std::string("\x02IN\0", 4));
	EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 6), std::string("\x04>OUT\0", 6));
	EXPECT_EQ(err, nullptr);
	ReleaseRedirections(in, out, err);
	EXPECT_EQ(rtl::HeapInUse(), heap_before);
}

TEST_F(RedirectionTest, RefusedHeapGivesFalse)
{
	const std::size_t heap_before = rtl::HeapInUse();
	// Refusing the first allocation leaves no name recorded. Refusing the second leaves the input
	// name, which the caller still has to release.
	for (uint32_t nth : {1u, 2u}) {
		String255 params = "X <IN >OUT";
		RedirectionName in = nullptr, out = nullptr, err = nullptr;
		rtl::HeapRefuseNth(nth);
		EXPECT_FALSE(ParseRedirections(params, 3, in, out, err)) << nth;
		// Ends the refusal before anything else uses the heap.
		rtl::HeapRefuseNth(0);
		EXPECT_EQ(in == nullptr, nth == 1) << nth;
		EXPECT_EQ(out, nullptr) << nth;
		ReleaseRedirections(in, out, err);
		EXPECT_EQ(rtl::HeapInUse(), heap_before) << nth;
	}
}

} // namespace
