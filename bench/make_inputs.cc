// make_inputs FOLDER: writes the benchmark's inputs into FOLDER, the same
// bytes on every run (fixed seed, no library distributions):
//   NEWOPER.STD  32767 sorted CR LF operator lines, a fifth of them repeating
//                the first 15 bytes of the line before;
//   OPERNAM.ASC  a header and 32767 operator lines, newest first, about a
//                third of them older than the cut-off of the run date;
//   OPERNAM.DAT  196-byte records: 16383 passing call signs with 400 bad ones
//                among them, then more bad ones past callord's limit;
//   OPERNAM.TXT  the same records as text lines, date first, for sort.
#include "bench/bench_inputs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';
constexpr std::uint32_t kSeed = 19920611;

// Columns of an operator line, from 0: call sign 1-12, name, town, locator,
// rig, remarks, then the date DD-Mon-YYYY in 116-126 (month 119-121, year
// digits 125-126) and a connect count in 127-130.
constexpr std::size_t kCallWidth = 12;
constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kTownWidth = 30;
constexpr std::size_t kLocatorWidth = 8;
constexpr std::size_t kRigWidth = 30;
constexpr std::size_t kRemarkWidth = 15;
constexpr std::size_t kConnectWidth = 4;

// Offsets in a 196-byte record: call sign at 2, date at 40, details from 52.
constexpr std::size_t kRecordCall = 2;
constexpr std::size_t kRecordDate = 40;
constexpr std::size_t kRecordName = 52;
constexpr std::size_t kRecordTown = 73;
constexpr std::size_t kRecordLocator = 104;
constexpr std::size_t kRecordRig = 113;
constexpr std::size_t kRecordConnects = 154;

const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char*, 16> kFirstNames = {
    "Alan", "Brigid", "Colm", "Dora",  "Egon", "Frida", "Gerd", "Hanne",
    "Ivo",  "Jutta",  "Kees", "Lotte", "Mats", "Nina",  "Olaf", "Petra",
};
const std::array<const char*, 16> kSurnames = {
    "Adler",  "Brandt", "Castell", "Dahl", "Eriksen", "Falk",  "Groot", "Hale",
    "Ingram", "Jansen", "Kovac",   "Lind", "Moreau",  "Novak", "Ortiz", "Quist",
};
const std::array<const char*, 16> kTowns = {
    "Aberstow",   "Brinkley Marsh",  "Caldermoor", "Dunmere",       "Eastwick on Sea", "Fallowfield",
    "Greystone",  "Harrowgate Hill", "Ivybridge",  "Kestrel Point", "Larchmont",       "Millbrook",
    "Northfleet", "Oakhampton",      "Pennywell",  "Ravensholme",
};
const std::array<const char*, 8> kRigs = {
    "FT-101 dipole",     "homebrew QRP 5W", "TS-430 vertical", "IC-735 beam 3el",
    "linear 400W, G5RV", "2m FM handheld",  "packet TNC 1200", "QRP 2W long wire",
};
const std::array<const char*, 6> kRemarks = {"QSL bureau", "QSL direct", "sked Sun", "nets Tue", "contest", "SWL"};

std::mt19937 rng(kSeed);

// A number from 0 to n - 1; the slight bias of the modulo does not matter here.
int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); }

template <typename T, std::size_t N>
const char* anyOf(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(pick(static_cast<int>(N)))];
}

char letter() { return static_cast<char>('A' + pick(26)); }
char digit() { return static_cast<char>('0' + pick(10)); }

std::string twoDigits(int n) { return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A plausible call sign of four characters or more: one or two letters, a
// digit, one to three letters, now and then a "/P" or "-9" suffix.
std::string goodCall() {
    std::string call(1, letter());
    if (pick(3) != 0) call += letter();
    call += digit();
    for (int n = 1 + pick(3); n > 0 || call.size() < 4; --n) call += letter();
    int suffix = pick(40);
    if (suffix == 0) call += "/P";
    if (suffix == 1) call += "-9";
    return call;
}

// A call sign the screen rejects, of the kinds that creep into a real file.
std::string badCall(int kind) {
    std::string call = goodCall();
    switch (kind % 7) {
        case 0: return call.substr(0, 2) + twoDigits(10 + pick(90)) + "XY";  // digits side by side
        case 1:                                                              // lower case
            for (char& c : call) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return call;
        case 2: return std::string{letter(), letter(), letter(), letter()};  // no digit
        case 3: return call.substr(0, 3);                                    // too short
        case 4: return call.substr(0, 3) + " " + call.substr(3);             // blank inside
        case 5: return call + "\xC4";                                        // byte from 80h up
        default: return "";                                                  // empty
    }
}

struct Date {
    int year;   // four digits
    int month;  // 1 to 12
    int day;
    int order() const { return (year * 100 + month) * 100 + day; }
};

std::string dateText(const Date& d, char separator = '-') {
    return twoDigits(d.day) + separator + kMonths[static_cast<std::size_t>(d.month - 1)] + separator +
           std::to_string(d.year);
}

// A date in the months from (year, month) on, count months long.
Date dateIn(int year, int month, int months) {
    int m = month - 1 + pick(months);
    return Date{year + m / 12, m % 12 + 1, 1 + pick(28)};
}

std::string locator() {
    return std::string{static_cast<char>('A' + pick(18)), static_cast<char>('A' + pick(18)), digit(), digit(),
                       static_cast<char>('a' + pick(24)), static_cast<char>('a' + pick(24))};
}

// Each pick() is a statement of its own: the operands of one + chain are
// evaluated in an order the language leaves open, and it differs between
// compilers and targets.
std::string fullName() {
    const std::string first = anyOf(kFirstNames);
    const std::string surname = anyOf(kSurnames);
    return first + " " + surname;
}

// One operator line of 130 characters, without its line end.
std::string operatorLine(const std::string& call, const Date& date) {
    const std::string name = fullName();
    const std::string town = anyOf(kTowns);
    const std::string loc = locator();
    const std::string rig = anyOf(kRigs);
    const std::string remark = anyOf(kRemarks);
    const int connects = 1 + pick(200);
    return padded(call, kCallWidth) + padded(name, kNameWidth) + padded(town, kTownWidth) +
           padded(loc, kLocatorWidth) + padded(rig, kRigWidth) + padded(remark, kRemarkWidth) + dateText(date) +
           padded(std::string(1, ' ') + std::to_string(connects), kConnectWidth);
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + kCR + kLF;
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "make_inputs: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

// Distinct plausible call signs.
std::vector<std::string> distinctCalls(int count) {
    std::set<std::string> seen;
    std::vector<std::string> calls;
    while (static_cast<int>(calls.size()) < count) {
        std::string call = goodCall();
        if (seen.insert(call).second) calls.push_back(call);
    }
    return calls;
}

// Sorted lines, kStdRepeats of which share their first 15 bytes (call sign
// field and the start of the name) with a line before them but differ after.
std::string stdFile() {
    constexpr std::size_t kMatchKey = 15;
    std::vector<std::string> lines;
    for (const auto& call : distinctCalls(bench::kStdLines - bench::kStdRepeats))
        lines.push_back(operatorLine(call, dateIn(1990, 1, 66)));
    const std::size_t bases = lines.size();
    for (int n = 0; n < bench::kStdRepeats; ++n) {
        const std::string& base = lines[static_cast<std::size_t>(pick(static_cast<int>(bases)))];
        std::string repeat = operatorLine("", dateIn(1990, 1, 66));
        lines.push_back(base.substr(0, kMatchKey) + repeat.substr(kMatchKey));
    }
    std::sort(lines.begin(), lines.end());
    return crlfLines(lines);
}

// A header, then lines newest first: two thirds from March 1995 (the
// cut-off) to the run date, a third from 1990 to February 1995, and one
// line in 250 with a blank call-sign field.
std::string ascFile() {
    std::vector<std::pair<Date, std::string>> dated;
    for (const auto& call : distinctCalls(bench::kAscLines)) {
        bool stale = pick(3) == 0;
        Date date = stale ? dateIn(1990, 1, 62) : dateIn(1995, 3, 4);
        if (date.year == 1995 && date.month == 6) date.day = std::min(date.day, 15);
        dated.emplace_back(date, operatorLine(pick(250) == 0 ? "" : call, date));
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first.order() > b.first.order(); });
    std::vector<std::string> lines{
        padded("CALL SIGN   NAME                TOWN                          LOCATOR RIG"
               "                           REMARKS        LAST CONNECT  N",
               130)};
    for (auto& d : dated) lines.push_back(std::move(d.second));
    return crlfLines(lines);
}

void putText(std::string& record, std::size_t offset, const std::string& text) {
    record.replace(offset, text.size(), text);
}

// Records with a fixed field layout; the text export gets one line per
// record: the date as stored, then the call sign and the details.
void datFiles(std::string& records, std::string& exported) {
    std::vector<std::string> calls;
    for (const auto& call : distinctCalls(bench::kMostKept)) calls.push_back(call);
    for (int n = 0; n < bench::kDatBadCalls; ++n) calls.push_back(badCall(n));
    // Shuffle the bad calls among the records callord keeps. A passing
    // record stays last, so callord reaches its limit only after screening
    // every bad call; more bad calls follow it, read to the end of the file.
    const int screened = bench::kMostKept + bench::kDatBadCalls;
    std::swap(calls[bench::kMostKept - 1], calls[screened - 1]);
    for (int i = screened - 2; i > 0; --i)
        std::swap(calls[static_cast<std::size_t>(i)], calls[static_cast<std::size_t>(pick(i + 1))]);
    for (int n = 0; n < bench::kDatPastLimit; ++n) calls.push_back(badCall(n));

    std::uint16_t serial = 0;
    for (const auto& call : calls) {
        Date date = dateIn(1989, 1, 84);
        int odd = pick(100);
        if (odd == 0) date.year = 1987;  // outside the year window
        std::string text = dateText(date, odd == 1 ? '/' : '-');
        std::string name = fullName(), town = anyOf(kTowns), loc = locator(), rig = anyOf(kRigs);

        std::string record(bench::kRecordSize, kNul);
        record[0] = static_cast<char>(serial & 0xFF);
        record[1] = static_cast<char>(serial >> 8);
        ++serial;
        putText(record, kRecordCall, call);
        putText(record, kRecordDate, text);
        putText(record, kRecordName, name);
        putText(record, kRecordTown, town);
        putText(record, kRecordLocator, loc);
        putText(record, kRecordRig, rig);
        record[kRecordConnects] = static_cast<char>(1 + pick(200));
        records += record;

        std::string line = text + " " + padded(call, 14) + " " + padded(name, kNameWidth) + padded(town, kTownWidth) +
                           padded(loc, kLocatorWidth) + padded(rig, kRigWidth);
        exported += padded(line, bench::kRecordSize - 1) + kLF;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_inputs FOLDER\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    writeFile(folder / bench::kStdFile, stdFile());
    writeFile(folder / bench::kAscFile, ascFile());
    std::string records, exported;
    datFiles(records, exported);
    writeFile(folder / bench::kDatFile, records);
    writeFile(folder / bench::kDatTextFile, exported);
    return 0;
}
