// Writes the example station's OPERNAM.DAT to standard output:
//   build/bin/make_opernam_dat > examples/station/OPERNAM.DAT
// Each 196-byte record: a serial number (2 bytes, little-endian), the call
// sign from offset 2, the last-connection date from offset 40, then the
// operator's name, home town and locator, each NUL-padded.
#include "callord/callord.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Turns a built-in table into fixed-size binary records, one for each row, in table order. main
// starts each record as all NUL bytes, puts the serial in front and has place lay the texts of an
// Operator over their stretches, so that untouched bytes serve as padding and terminator. No text
// is checked against the room of its field, so the rows themselves must fit. The serial comes from
// the row's position: adding or moving a row renumbers others.
struct Operator {
    std::string call;
    std::string date;  // the bytes from offset 40, NUL-ended unless 12 or more
    std::string name;
    std::string town;
    std::string locator;
};

// Good calls, bad calls and dates in every shape the station's files hold.
const Operator kOperators[] = {
    {"QA1BC", "15-Mar-1992", "Anna Keller", "Lindau", "JN47PN"},
    {"QB2XY/P", "03/Feb/2025", "Bruno Weiss", "Hochfeld", "JN37WL"},
    {"QC3DEF", "12 Dec 2026", "Carla Moser", "Seewald", "JN46KA"},
    {"qa1bc", "01-Jan-1995", "Anna Keller", "Lindau", "JN47PN"},
    {"QA1 BC", "14-Feb-1994", "Dieter Frei", "Talheim", "JN48CC"},
    {"QA12BC", "22-Jun-1993", "Eva Roth", "Bergli", "JN36TX"},
    {"QABCDE", "30-Sep-1996", "Franz Huber", "Altdorf", "JN46JU"},
    {"QA1", "05-May-1998", "Greta Vogel", "Rheinau", "JN47HQ"},
    {"QD4GH", "15-MAR-1997", "Hans Brunner", "Mittelberg", "JN47XB"},
    {"QE5IJ", "21-oct-2024", "Irene Graf", "Oberdorf", "JN37RE"},
    {"QF6KL", " 5-Nov-2025", "Jakob Steiner", "Neuhaus", "JN47BA"},
    {"QG7MN", "           ", "Karin Baumann", "Unterau", "JN46OW"},
    {"QH8OP", "17-Aug-19951", "Lukas Meier", "Sonnenberg", "JN47LF"},
    {"QI9QR", "09-Jul-1987", "Maria Fischer", "Waldkirch", "JN48DA"},
    {"QJ1ST", "28-Feb-2031", "Niklaus Wyss", "Kirchberg", "JN37UD"},
    {"QK2UV-9", "31-Dec-1999", "Olga Zimmermann", "Au", "JN47QL"},
    {"QL3WX", "01-Jan-2000", "Peter Schmid", "Grundhof", "JN46MW"},
    {"QM4YZ.A", "11-Apr-2026", "Rosa Lehmann", "Weiler", "JN47SJ"},
    {"QN5AB", "07-Jan-1989", "Stefan Kunz", "Feldmoos", "JN37VC"},
    {"QA1BC/QB2CD/QC3D", "19-Sep-2024", "Thomas Egli", "Riedholz", "JN37XF"},
    {"QO6CD\xC4", "02-Mar-1991", "Ursula M\xFCller", "Hinterthal", "JN46PX"},
    {"", "18-Jan-1996", "Viktor Bader", "Ebnat", "JN47RG"},
    {"QP7EF", "24-Dec-2025", "Walter Hofer", "Schwanden", "JN46TW"},
    {"QR8GH", "13/Aug/1990", "Yvonne Marti", "Erlen", "JN47NN"},
    {"QS9IJ", "05-Jun-1995", "Zeno Arnold", "Mettmen", "JN47GA"},
    {"QT1KL", "29-Feb-1996", "Agnes Koch", "Brunnen", "JN46LX"},
    {"----", "08-Aug-1998", "Beat Suter", "Ried", "JN46IV"},
    {"QU2MN", "10-Oct-2025", "Cornelia Ott", "Steinen", "JN47KD"},
    {"QV3OP", "10-Oct-2025", "Daniel Ammann", "Linthal", "JN46UX"},
    {"QW4QR", "00-Jan-1900", "Elsa Widmer", "Sattel", "JN47IB"},
    {"Q1A2", "06-Jun-2026", "Fritz Baer", "Muota", "JN46NX"},
    {"QX5ST", "18-Nov-2023", "Gina Rossi", "Lauenen", "JN36WK"},
    {"QY6UV", "01-Jan-2027", "Heinz Kaelin", "Einsiedeln", "JN47JD"},
    {"QZ7WX-10", "27-Jul-2026", "Ida Betschart", "Illgau", "JN46OX"},
    {"QA2CD", "3-Mar-2026", "Jonas Imhof", "Bauen", "JN46LW"},
};

// Overwrites text.size() bytes from the offset and adds no NUL of its own. The record keeps its
// length only while offset + text.size() stays within it; past that, replace would lengthen the
// string and shift the records written after it. An empty text, as in the row without a call sign,
// changes nothing.
void place(std::string& record, std::size_t offset, const std::string& text) {
    record.replace(offset, text.size(), text);
}

}  // namespace

int main() {
    std::uint16_t serial = 1;
    for (const Operator& op : kOperators) {
        std::string record(kRecordSize, '\0');
        // Split by shifts, so the low byte comes first whatever the host's byte order: 1 gives 01
        // 00, and 300 would give 2C 01.
        record[0] = static_cast<char>(serial & 0xFF);
        record[1] = static_cast<char>(serial >> 8);
        place(record, kCallOffset, op.call);
        // The date has offsets 40 to 51, as the name starts at 52. "17-Aug-19951" fills all 12
        // bytes and runs into the name with no NUL between, while "3-Mar-2026" leaves NULs at 50
        // and 51.
        place(record, kDateOffset, op.date);
        place(record, 52, op.name);
        place(record, 84, op.town);
        place(record, 116, op.locator);
        std::fwrite(record.data(), 1, record.size(), stdout);
        ++serial;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
