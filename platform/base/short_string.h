// Length-counted byte strings of a fixed capacity, as the DOS program keeps its texts:
// one length byte, then the characters. Assigning a longer value cuts it at the capacity
// without a message. Positions count from 1 where the system speaks of positions.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t Capacity = 255> class ShortString
{
	static_assert(Capacity >= 1 && Capacity <= 255, "a ShortString holds 1 to 255 characters");

public:
	static constexpr std::size_t capacity = Capacity;

	constexpr ShortString() = default;
	constexpr ShortString(std::string_view text) { Assign(text); }
	constexpr ShortString(const char *text) { Assign(std::string_view(text)); }
	template <std::size_t Other> constexpr ShortString(const ShortString<Other> &other)
	{
		Assign(other.view());
	}

	template <std::size_t Other>
	constexpr ShortString &operator=(const ShortString<Other> &other)
	{
		Assign(other.view());
		return *this;
	}
	constexpr ShortString &operator=(std::string_view text)
	{
		Assign(text);
		return *this;
	}
	constexpr ShortString &operator=(const char *text)
	{
		Assign(std::string_view(text));
		return *this;
	}

	// Replaces the contents, cutting at the capacity.
	constexpr void Assign(std::string_view text)
	{
		const std::size_t n = std::min(text.size(), Capacity);
		for (std::size_t i = 0; i < n; ++i) {
			bytes_[i + 1] = static_cast<uint8_t>(text[i]);
		}
		bytes_[0] = static_cast<uint8_t>(n);
	}

	// Appends as much of the text as fits.
	constexpr ShortString &Append(std::string_view text)
	{
		const std::size_t len = size();
		const std::size_t n = std::min(text.size(), Capacity - len);
		for (std::size_t i = 0; i < n; ++i) {
			bytes_[len + i + 1] = static_cast<uint8_t>(text[i]);
		}
		bytes_[0] = static_cast<uint8_t>(len + n);
		return *this;
	}
	constexpr ShortString &Append(char c) { return Append(std::string_view(&c, 1)); }
	template <std::size_t Other> constexpr ShortString &Append(const ShortString<Other> &other)
	{
		return Append(other.view());
	}
	template <typename T> constexpr ShortString &operator+=(const T &text)
	{
		return Append(text);
	}

	constexpr std::size_t size() const { return bytes_[0]; }
	constexpr bool empty() const { return bytes_[0] == 0; }

	// The character at a 1-based position; 0 outside the text.
	constexpr uint8_t At(std::size_t pos) const
	{
		return (pos >= 1 && pos <= size()) ? bytes_[pos] : uint8_t{0};
	}
	// The character at a 0-based index, for ordinary loops.
	constexpr char operator[](std::size_t index) const
	{
		return static_cast<char>(bytes_[index + 1]);
	}
	constexpr void Set(std::size_t pos, uint8_t c)
	{
		if (pos >= 1 && pos <= size()) {
			bytes_[pos] = c;
		}
	}
	// Sets the length, as assigning to the length byte does; never past the capacity.
	constexpr void SetLength(std::size_t n)
	{
		bytes_[0] = static_cast<uint8_t>(std::min(n, Capacity));
	}

	std::string_view view() const
	{
		return std::string_view(reinterpret_cast<const char *>(bytes_.data() + 1), size());
	}
	std::string str() const { return std::string(view()); }

	// The record form: the length byte, then Capacity character bytes.
	const std::array<uint8_t, Capacity + 1> &bytes() const { return bytes_; }
	std::array<uint8_t, Capacity + 1> &bytes() { return bytes_; }

private:
	std::array<uint8_t, Capacity + 1> bytes_{};
};

using String255 = ShortString<255>;

template <std::size_t A, std::size_t B>
bool operator==(const ShortString<A> &a, const ShortString<B> &b)
{
	return a.view() == b.view();
}
template <std::size_t A> bool operator==(const ShortString<A> &a, std::string_view b)
{
	return a.view() == b;
}
template <std::size_t A> bool operator==(const ShortString<A> &a, const char *b)
{
	return a.view() == std::string_view(b);
}

// Concatenation yields a full-size string, cut at 255 characters.
template <std::size_t A, std::size_t B>
String255 operator+(const ShortString<A> &a, const ShortString<B> &b)
{
	String255 r(a.view());
	r.Append(b.view());
	return r;
}
template <std::size_t A> String255 operator+(const ShortString<A> &a, std::string_view b)
{
	String255 r(a.view());
	r.Append(b);
	return r;
}
template <std::size_t A> String255 operator+(const ShortString<A> &a, const char *b)
{
	return a + std::string_view(b);
}
template <std::size_t A> String255 operator+(std::string_view a, const ShortString<A> &b)
{
	String255 r(a);
	r.Append(b.view());
	return r;
}
template <std::size_t A> String255 operator+(const char *a, const ShortString<A> &b)
{
	return std::string_view(a) + b;
}
