// Random data files for the property tests, from fixed seeds, each built
// together with what a correct run must make of it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace reliability {

/// One generated operator record and what callord must make of it.
struct GeneratedRecord {
    std::string bytes;  ///< the record's bytes as in the input file
    std::string call;   ///< the call sign as written
    std::string date;   ///< the date text as written
    bool plausible;     ///< whether its call sign passes the screen
    std::int32_t key;   ///< its date key, for a plausible record
};

/// `count` records, about one in four with an implausible call sign, the
/// dates in every form the screen and the year window meet; keys as of a
/// current year of 2026.
std::vector<GeneratedRecord> randomRecords(std::mt19937& rng, int count);

/// One line of the exported operator list without its line end: any
/// printable bytes (never CR or the end mark), at most 254 of them (a line
/// of 255 is followed by an empty one when its last byte is no blank), with
/// call-sign, month and year fields of every kind the weeder meets.
std::string randomOperatorLine(std::mt19937& rng);

/// A number drawn evenly from low..high.
int uniform(std::mt19937& rng, int low, int high);

}  // namespace reliability
