#include "apply/report.h"

#include "apply/first_line.h"
#include "platform/rtl/rtl.h"

#include <cstdio>

bool GatherReport = false;
std::string ReportNodes;

namespace
{

constexpr const char *CrLf = "\r\n";
// Where a node's fields start under its kind, and a changed field under its address.
constexpr std::size_t KindColumns = 8;
constexpr std::size_t FieldIndent = 10;
// The fields of a node line before its flags.
constexpr std::size_t NamedFields = 7;
constexpr const char *FieldNames[NamedFields] = {"status", "number", "name", "place",
                                                 "sysop",  "phone",  "speed"};

char Plain(char c)
{
	const auto byte = static_cast<uint8_t>(c);
	return byte < 0x20 || byte == 0x7F ? '?' : c;
}

std::string Plural(uint64_t n, const char *one, const char *many)
{
	return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "3 Jan 2027 14:08" from a packed date and time.
std::string When(uint32_t packed)
{
	static constexpr const char *Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	const uint32_t date = packed >> 16;
	const uint32_t time = packed & 0xFFFF;
	const uint32_t month = (date >> 5) & 0x0F;
	char text[32];
	std::snprintf(text, sizeof text, "%u %s %u %02u:%02u", date & 0x1F,
	              Months[(month >= 1 && month <= 12 ? month : 1) - 1], (date >> 9) + 1980,
	              (time >> 11) & 0x1F, (time >> 5) & 0x3F);
	return text;
}

// The fields of a node line, split at its commas.
std::vector<std::string_view> Fields(std::string_view line)
{
	std::vector<std::string_view> fields;
	std::size_t from = 0;
	for (;;) {
		const std::size_t comma = line.find(',', from);
		fields.push_back(
		    line.substr(from, comma == std::string_view::npos ? comma : comma - from));
		if (comma == std::string_view::npos) {
			return fields;
		}
		from = comma + 1;
	}
}

// A field as a reader writes it: the name, place and sysop with spaces for underscores;
// "(none)" for an empty one.
std::string Shown(std::size_t field, std::string_view value)
{
	if (value.empty()) {
		return "(none)";
	}
	std::string text(value);
	if (field >= 2 && field <= 4) {
		for (char &c : text) {
			c = c == '_' ? ' ' : c;
		}
	}
	return text;
}

// Field i, or for the flags (NamedFields on) all of them as the line gives them.
std::string_view FieldAt(std::string_view line, const std::vector<std::string_view> &fields,
                         std::size_t i)
{
	if (i < NamedFields) {
		return i < fields.size() ? fields[i] : std::string_view();
	}
	if (fields.size() <= NamedFields) {
		return {};
	}
	return line.substr(static_cast<std::size_t>(fields[NamedFields].data() - line.data()));
}

// "Hub 1337:3/100 Noverdu BBS, St. Paul MN US, Jonah Clausen": the keyword, when there is
// one, the address, then the name, place and sysop.
std::string Described(const ChangeEntry &e, std::string_view line)
{
	const std::vector<std::string_view> fields = Fields(line);
	char address[40];
	std::string text;
	if (!fields[0].empty()) {
		text.append(fields[0]).append(" ");
	}
	text.append(address, FormatAddress(e.address, address, sizeof address));
	std::string names;
	for (std::size_t i = 2; i <= 4 && i < fields.size(); ++i) {
		if (!fields[i].empty()) {
			names += (names.empty() ? "" : ", ") + Shown(i, fields[i]);
		}
	}
	return names.empty() ? text : text + " " + names;
}

std::string Padded(const char *kind)
{
	std::string text(kind);
	text.resize(KindColumns, ' ');
	return text;
}

} // namespace

void AddReportLine(std::string &report, std::string_view text)
{
	const std::size_t at = report.size();
	report.append(text.substr(0, ReportColumns));
	for (std::size_t i = at; i < report.size(); ++i) {
		report[i] = Plain(report[i]);
	}
	report += CrLf;
}

void AddReportWrapped(std::string &report, std::string_view text, std::size_t indent)
{
	std::size_t margin = 0;
	while (text.size() + margin > ReportColumns) {
		const std::size_t room = ReportColumns - margin;
		std::size_t cut = text.rfind(' ', room);
		if (cut == std::string_view::npos || cut <= text.find_first_not_of(' ')) {
			cut = room; // a word longer than the line is cut
		}
		AddReportLine(report, std::string(margin, ' ') + std::string(text.substr(0, cut)));
		text = text.substr(cut);
		while (!text.empty() && text.front() == ' ') {
			text.remove_prefix(1);
		}
		margin = indent;
	}
	if (!text.empty() || margin == 0) {
		AddReportLine(report, std::string(margin, ' ') + std::string(text));
	}
}

std::string EditionTitle(std::string_view line)
{
	if (!line.empty() && line.front() == ';') {
		line.remove_prefix(line.size() >= 2 ? 2 : 1);
	}
	while (!line.empty() && line.front() == ' ') {
		line.remove_prefix(1);
	}
	std::size_t end = line.find(" -- ");
	if (end == std::string_view::npos) {
		end = line.rfind(" : ");
	}
	line = line.substr(0, end);
	while (!line.empty() && (line.back() == ' ' || line.back() == ',')) {
		line.remove_suffix(1);
	}
	return std::string(line);
}

void AddReportNode(std::string &report, const ChangeEntry &e)
{
	const std::string_view old_line(e.old_line, e.old_length);
	const std::string_view new_line(e.new_line, e.new_length);
	switch (e.kind) {
	case ChangeKind::Added:
		AddReportLine(report, Padded("added") + Described(e, new_line));
		return;
	case ChangeKind::Removed:
		AddReportLine(report, Padded("removed") + Described(e, old_line));
		return;
	case ChangeKind::Changed:
		break;
	}
	AddReportLine(report, Padded("changed") + Described(e, new_line));
	const std::vector<std::string_view> old_fields = Fields(old_line);
	const std::vector<std::string_view> new_fields = Fields(new_line);
	for (std::size_t i = 0; i <= NamedFields; ++i) {
		const std::string_view was = FieldAt(old_line, old_fields, i);
		const std::string_view now = FieldAt(new_line, new_fields, i);
		if (was == now) {
			continue;
		}
		const std::string name = std::string(FieldIndent, ' ') +
		                         (i < NamedFields ? FieldNames[i] : "flags") + ": ";
		const std::string both = name + Shown(i, was) + " -> " + Shown(i, now);
		if (both.size() <= ReportColumns) {
			AddReportLine(report, both);
		} else {
			AddReportLine(report, name + Shown(i, was));
			AddReportLine(report,
			              std::string(name.size() - 3, ' ') + "-> " + Shown(i, now));
		}
	}
}

void GatherReportNode(const ChangeEntry &entry)
{
	AddReportNode(ReportNodes, entry);
}

std::string ReportHeading(const ReportParts &parts)
{
	std::string what;
	switch (parts.editions.size()) {
	case 0:
		what = "nothing";
		break;
	case 1:
		what = parts.editions.front().name.str();
		break;
	default:
		what = Plural(parts.editions.size(), "edition", "editions");
		break;
	}
	what += parts.dry ? " would be installed" : " installed";
	return "Nodelist report of " + When(parts.when) + (parts.dry ? " (dry run): " : ": ") +
	       what + ".";
}

std::string ComposeReport(const ReportParts &parts)
{
	std::string report;
	AddReportWrapped(report, ReportHeading(parts), 2);
	for (const InstalledEdition &e : parts.editions) {
		report += CrLf;
		std::string source = e.name.str() + ", from " + e.source.str();
		source +=
		    e.applied_to.empty() ? ", taken whole" : " applied to " + e.applied_to.str();
		AddReportWrapped(report, source, 2);
		const int32_t day = DayOfFirstLine(e.first_line.view());
		char day_text[16] = "no day number";
		if (day >= 0) {
			std::snprintf(day_text, sizeof day_text, "day %03d", static_cast<int>(day));
		}
		AddReportWrapped(report, "  " + EditionTitle(e.first_line.view()) + ", " + day_text,
		                 4);
		if (e.applied_to.empty()) {
			AddReportLine(report, "  " + Plural(e.listed, "node", "nodes") +
			                          " listed; its changes are not known.");
			continue;
		}
		AddReportLine(report, "  " + Plural(e.added, "node", "nodes") + " added, " +
		                          std::to_string(e.removed) + " removed, " +
		                          std::to_string(e.changed) + " changed; " +
		                          Plural(e.listed, "node", "nodes") + " listed.");
		if (!e.nodes.empty()) {
			report += CrLf;
			report += e.nodes;
		}
	}
	if (!parts.not_used.empty()) {
		report += CrLf;
		AddReportLine(report, "Not used:");
		for (const UnusedFile &n : parts.not_used) {
			AddReportWrapped(report, "  " + n.line, 4);
			if (!n.reason.empty()) {
				AddReportWrapped(report, "    " + n.reason, 4);
			}
		}
	}
	if (!parts.failed_programs.empty()) {
		report += CrLf;
		AddReportLine(report, "Processors that failed:");
		for (const std::string &line : parts.failed_programs) {
			AddReportWrapped(report, "  " + line, 4);
		}
	}
	return report;
}

uint64_t CountListedNodes(const String255 &path)
{
	static rtl::TextFile file;
	static uint8_t buffer[65536];
	rtl::Assign(file, path.view());
	rtl::SetTextBuf(file, buffer, sizeof buffer);
	rtl::Reset(file);
	uint64_t nodes = 0;
	while (rtl::PendingIoError() == 0 && !rtl::Eof(file)) {
		uint8_t line[256];
		std::size_t length = 0;
		rtl::ReadLnInto(file, line, 255, length);
		nodes += ParseNodeLine(line, length).form == LineForm::Node ? 1u : 0u;
	}
	const bool read = rtl::TakeIoError() == 0;
	if (file.mode != rtl::FileMode::Closed) {
		rtl::Close(file);
		rtl::TakeIoError();
	}
	return read ? nodes : 0;
}
