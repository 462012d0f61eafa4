#!/usr/bin/env python3
"""Reads a list of records an earlier version stored (a JSON array of objects, perhaps damaged)
record by record, as a careful reader would, each record judged by Python's own json module, and
prints for each file one JSON line of what it holds:

  {"list": true, "status": "whole" | "damaged" | "cut short",
   "rows": [[kind, begin, end, key], ...], "lost": n, "kept": m}

kind is "record" (an object that reads whole with every member named by --required), "value" (an
element that is no object) or "lost" (a stretch of records that do not read whole); [begin, end)
is its text as byte offsets into the file; key is
the record's member named by --id-field as the list's rows key it (its text, or a whole number
written out, "0" for any other value), or null where the row is keyed by its place instead (a
value, a lost record, an object without the member or with a key an earlier record has). "lost"
counts the records that could not be read (a lost row may have held several), "kept" the objects
that read whole. A file in which no array starts prints {"list": false}.

How the careful reader reads:
- The array starts past a UTF-8 byte order mark and space (RFC 8259 lets a reader skip the mark).
  Where other bytes stand before it, it starts at the first bracket, unless the text reads as
  one JSON value as it is (an object, a number: no list); the list is then damaged.
- An object is a record only where it has every member a record of the list has (--required):
  the list's own reader reads no record without one, so an object that lacks one is what is left
  of a damaged record (a stray closing brace inside it, a member's name damaged).
- A list that reads whole (no stray bytes before it, every object a record) is its elements.
- Otherwise it reads element by element from the array's bracket. Where an element may stand
  (after the bracket, an element, or commas and space), an object that reads whole is a record,
  whatever follows it (a missing comma, a stray character); any other value is an element only
  when a comma or the closing bracket follows it (a stray quote before a record's brace reads as a
  string that runs into the record: it is no element). A closing bracket with more after it is a
  stray one: the reading goes on past it.
- Anything else is a fault. There the reader looks for the next brace that starts a record:
  either one whose object reads whole as a record, holds the id member and stands as an element
  of the list (what follows it is none of what follows an object inside a record: a member's
  name, a colon, a closing brace; and read on as the list's elements, it does not close a list
  inside a record), and the reading goes on from it; or one whose object does not read whole but
  names its first member ({ "name" :), or reads whole and stands as an element but lacks a
  required member, a record that could not be read, and the search goes on past its brace. An
  object that lacks a required member and has none of the required members that the objects
  lacking some since the last such start have is the rest of that record (a stray "},{" parted
  it), no record of its own.
- A fault that starts at such a brace or object is a record that could not be read, up to where
  the next record starts (without the commas and space before it, nor the array's closing bracket
  at the text's end); any other stretch between records (a stray character, string or bracket, a
  brace that names no member) is no record and costs none.
- A stretch that holds zero bytes (a block lost in place, as a power cut leaves one) held as many
  records as its length in bytes is of the mean length of the records that read whole, rounded
  half up (one at least where it starts as a record): a user counts every record the block took.
- The list is cut short when its text does not end with the closing bracket and no closing
  bracket stood where an element could.

The tests of the list's reader (tests/foundation/ListRecordsTest.cpp and EarlierListTest.cpp, through
tests/support/CarefulListReader) run it on each list they read and compare the rows:
  python3 tests/helpers/list-records.py --id-field key FILE...
"""

import argparse
import json
import sys
from fractions import Fraction

SPACE = " \t\n\r"
INT64 = 2**63


def reject(text):
    raise ValueError("not JSON: " + text)


def finite_float(text):
    value = float(text)
    if value in (float("inf"), float("-inf")):
        raise ValueError("too big: " + text)
    return value


def whole_int(text):
    value = int(text)
    if abs(value) > sys.float_info.max:
        raise ValueError("too big: " + text)
    return value


# Strict JSON: no NaN or Infinity, no number too big for a double.
DECODER = json.JSONDecoder(parse_constant=reject, parse_float=finite_float, parse_int=whole_int)


def value_at(text, at):
    """The JSON value that starts at `at` and where it ends, or None where none reads whole."""
    try:
        return DECODER.raw_decode(text, at)
    except (ValueError, RecursionError):
        return None


def past_space(text, at):
    while at < len(text) and text[at] in SPACE:
        at += 1
    return at


def past_separators(text, at):
    while at < len(text) and (text[at] in SPACE or text[at] == ","):
        at += 1
    return at


def key_of_number(value):
    if isinstance(value, float):
        if value != value or value in (float("inf"), float("-inf")) or value != int(value):
            return "0"
        value = int(value)
    elif not -INT64 <= value < INT64:
        return key_of_number(float(value))
    return str(value) if -INT64 <= value < INT64 else "0"


def key_of(value):
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return "0"
    return key_of_number(value)


def names_member(text, at):
    """Whether the brace at `at` is followed by a member's name and its colon."""
    at = past_space(text, at + 1)
    if at == len(text) or text[at] != '"':
        return False
    at += 1
    while at < len(text) and text[at] != '"':
        at += 2 if text[at] == "\\" else 1
    if at >= len(text):
        return False
    at = past_space(text, at + 1)
    return at < len(text) and text[at] == ":"


def stands_as_element(text, end):
    at = past_space(text, end)
    if at == len(text):
        return True
    if text[at] in '}:"':
        return False
    if text[at] != ",":
        return True
    at = past_space(text, at + 1)
    return at == len(text) or text[at] != '"'


def followed_as_value(text, end):
    at = past_space(text, end)
    return at < len(text) and text[at] in ",]"


def closing_after(text, at):
    """Read on from `at` as elements of a list: past the bracket that closes it, or None where the
    reading breaks before one."""
    while True:
        read = value_at(text, at)
        if read is None:
            return None
        at = past_space(text, read[1])
        if at < len(text) and text[at] == ",":
            at = past_space(text, at + 1)
        elif at < len(text) and text[at] == "]":
            return at + 1
        else:
            return None


def closes_in_record(text, at):
    at = past_space(text, at)
    return at < len(text) and text[at] in ",}]"


def next_record(reading, start, pieces):
    """The next brace at or after `start` that starts a record: (at, reads_whole, pieces), or None;
    `pieces` are the required members of the objects lacking some since the last start."""
    text = reading.text
    id_field = reading.id_field
    at = start
    while True:
        brace = text.find("{", at)
        if brace < 0:
            return None
        at = brace + 1
        read = value_at(text, brace)
        if read is None:
            if names_member(text, brace):
                return brace, False, set()
            continue
        record, end = read
        if isinstance(record, dict) and reading.lacks(record):
            if not stands_as_element(text, end):
                continue
            members = set(reading.required) & set(record)
            if pieces and not pieces & members:
                pieces = pieces | members
                continue
            return brace, False, members
        if (id_field and id_field not in record) or not stands_as_element(text, end):
            continue
        closed = closing_after(text, brace)
        if closed is not None and closes_in_record(text, closed):
            at = closed
            continue
        return brace, True, set()


def lost_end(text, begin, end):
    """Where the text of a record that could not be read ends, when the next starts at `end`."""
    stop = end
    while stop > begin and (text[stop - 1] in SPACE or text[stop - 1] == ","):
        stop -= 1
    if end == len(text) and stop > begin and text[stop - 1] == "]":
        stop -= 1
        while stop > begin and (text[stop - 1] in SPACE or text[stop - 1] == ","):
            stop -= 1
    return stop


class Reading:
    def __init__(self, text, id_field, required):
        self.text = text
        self.id_field = id_field
        self.required = required
        # [kind, begin, end, key]; kind "stretch" for a stretch that does not read and starts as
        # no record, counted only where it held records.
        self.rows = []
        self.taken = set()
        self.end_met = False

    def lacks(self, record):
        return any(name not in record for name in self.required)

    def add(self, kind, begin, end, value=None):
        key = None
        if kind == "record" and self.id_field and self.id_field in value:
            key = key_of(value[self.id_field])
            if key in self.taken:
                key = None
            else:
                self.taken.add(key)
        self.rows.append([kind, begin, end, key])

    def ended(self):
        text = self.text.rstrip(SPACE)
        return "damaged" if self.end_met or text.endswith("]") else "cut short"

    def read(self, start):
        """Reads the elements from `start`, just past the array's bracket; the list's status."""
        text = self.text
        at = start
        while True:
            at = past_separators(text, at)
            if at == len(text):
                return self.ended()
            if text[at] == "]":
                if past_space(text, at + 1) == len(text):
                    return "damaged"
                self.end_met = True
                at += 1
                continue
            read = value_at(text, at)
            lacking = read is not None and isinstance(read[0], dict) and self.lacks(read[0])
            if read is not None and not lacking and (isinstance(read[0], dict) or followed_as_value(text, read[1])):
                self.add("record" if isinstance(read[0], dict) else "value", at, read[1], read[0])
                at = read[1]
                continue
            lost = at
            kind = "lost" if text[at] == "{" and (lacking or names_member(text, at)) else "stretch"
            pieces = set(self.required) & set(read[0]) if lacking else set()
            search = at + 1
            while True:
                found = next_record(self, search, pieces)
                end = found[0] if found else len(text)
                self.add(kind, lost, lost_end(text, lost, end))
                if found is None:
                    return self.ended()
                if found[1]:
                    at = found[0]
                    break
                lost, kind, pieces = found[0], "lost", found[2]
                search = lost + 1


def array_start(text):
    """Where the array starts and whether stray bytes stand before it, or None."""
    at = past_space(text, 1 if text.startswith("\ufeff") else 0)
    if at < len(text) and text[at] == "[":
        return at, False
    try:
        DECODER.decode(text[at:])
        return None
    except (ValueError, RecursionError):
        pass
    bracket = text.find("[", at)
    return (bracket, True) if bracket >= 0 else None


def byte_length(text):
    return len(text.encode("utf-8", "surrogateescape"))


def read_list(text, id_field, required):
    start = array_start(text)
    if start is None:
        return {"list": False}
    at, stray = start
    reading = Reading(text, id_field, required)
    status = reading.read(at + 1)
    try:
        value = DECODER.decode(text[at:])
        if not stray and isinstance(value, list) and not any(isinstance(one, dict) and reading.lacks(one) for one in value):
            status = "whole"
    except (ValueError, RecursionError):
        pass
    # The records the stretches that did not read held.
    records = [row for row in reading.rows if row[0] == "record"]
    record_bytes = sum(byte_length(text[row[1]:row[2]]) for row in records)
    rows = []
    lost = 0
    for row in reading.rows:
        if row[0] in ("lost", "stretch"):
            held = 1 if row[0] == "lost" else 0
            if records and "\0" in text[row[1]:row[2]]:
                held = max(held, int(Fraction(byte_length(text[row[1]:row[2]]) * len(records), record_bytes) + Fraction(1, 2)))
            if held == 0:
                continue
            lost += held
            row = ["lost"] + row[1:]
        rows.append(row)
    return {
        "list": True,
        "status": status,
        "rows": rows,
        "lost": lost,
        "kept": len(records),
    }


def in_bytes(text, result):
    """Turns the rows' character offsets into byte offsets of the file."""
    if text.isascii() or not result.get("rows"):
        return result
    offsets = [0]
    for char in text:
        offsets.append(offsets[-1] + len(char.encode("utf-8", "surrogateescape")))
    for row in result["rows"]:
        row[1] = offsets[row[1]]
        row[2] = offsets[row[2]]
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--id-field", default="", help="the member that keys each record")
    parser.add_argument("--required", default="", help="the members every record has, comma-separated")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    for path in arguments.files:
        with open(path, "rb") as file:
            text = file.read().decode("utf-8", "surrogateescape")
        required = [name for name in arguments.required.split(",") if name]
        print(json.dumps(in_bytes(text, read_list(text, arguments.id_field, required))))


if __name__ == "__main__":
    main()
