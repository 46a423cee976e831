// The files callord's fault walks start from, on Linux and under wine: four
// records kept (out of date order, one with "/" separators), two rejected
// and a partial record at the end, beside a stale back-up and OP.BAD.
#pragma once

#include "tests/faults/fault_run.h"
#include "tests/harness/records.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace faults {

inline const char* const kDat = "OPERNAM.DAT";
inline const char* const kOld = "OPERNAM.OLD";
inline const char* const kNew = "OPERNAM.NEW";
inline const char* const kBad = "OP.BAD";
inline const char* const kKept = "OPERNAM.SRT";
inline const char* const kStaleOld = "back-up of an earlier run\r\n";
inline const char* const kStaleBad = "bad calls of an earlier run\r\n";

inline std::string originalRecords() {
    using harness::taggedRecord;
    return taggedRecord("QA1BC", "15-Mar-1992", 1) + taggedRecord("qa1bc", "01-Jan-1995", 2) +
           taggedRecord("QB2CD/P", "02/Feb/2024", 3) + taggedRecord("QC3DE", "31-Dec-1999", 4) +
           taggedRecord("QA12BC", "05-May-2005", 5) + taggedRecord("QD4EF-9", "10-Oct-1989", 6) + std::string(100, 'x');
}

inline Files startingFiles() { return {{kDat, originalRecords()}, {kOld, kStaleOld}, {kBad, kStaleBad}}; }

/// The records are never lost: the input stands whole under one of its names.
inline void expectRecordsWhole(const Files& files) {
    auto is = [&](const char* name) { return files.count(name) && files.at(name) == originalRecords(); };
    EXPECT_TRUE(is(kDat) || is(kOld)) << "the original records are in neither file";
}

/// True when both paths stand for one file (after links).
inline bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

/// The place of the first operation of that kind on that file in a trace.
inline std::size_t indexOf(const std::vector<Operation>& trace, const std::string& kind, const std::string& file) {
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i].kind == kind && trace[i].file == file) return i;
    ADD_FAILURE() << "no " << kind << " " << file << " in the clean run";
    return trace.size();
}

/// What a run must leave when the new file does not take the name, given the
/// clean run's files: the input under its name alone, the older back-up gone.
inline Files newFileFailed(const Files& clean) { return {{kDat, originalRecords()}, {kBad, clean.at(kBad)}}; }

}  // namespace faults
