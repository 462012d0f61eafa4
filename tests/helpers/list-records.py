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
  Where other bytes stand before it, unless the text reads as one JSON value as it is (an object,
  a number: no list), it starts at the first bracket that stands before the list's first record
  (the first brace where the search below finds one) and opens no list inside a record: no
  member's value (a colon before it), and no list that, read on as elements, closes where a
  record goes on (a comma, brace or bracket after it). Where no such bracket stands (one damaged
  in place: a stray byte, a zero, a space, a brace), it starts at that first record as if its
  bracket stood just before it, and what stands before the record is a stretch that may hold
  what is left of records lost with the bracket. The list is then damaged.
- An object is a record only where it has every member a record of the list has, in its form
  (--required name:form, the forms text, uuid, integer, seconds and list): the list's own
  decoders read no record without one, or with one null or of another form, so an object that
  lacks one is what is left of a damaged record (a stray closing brace inside it, a member's name
  damaged) or a record whose member is damaged.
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
  names its first member ({ "name" :), or reads whole and stands as an element but is no record,
  a record that could not be read, and the search goes on past its brace. An object that is no
  record and has none of the required members (in their forms) that such objects since the last
  start have is the rest of that record (a stray "},{" parted it), no record of its own.
- A fault that starts at such a brace or object is a record that could not be read, up to where
  the next record starts (without the commas and space before it, nor the array's closing bracket
  at the text's end); any other stretch between records (a stray character, string or bracket, a
  brace that names no member) is no record and costs none.
- A stretch that holds zero bytes (blocks lost in place, as a power cut leaves them) held the
  records it cut. The parts left between its runs of zeros (without commas and space) tell some:
  each that holds a record's marks (a brace, a quote, a colon) is of a record, and all of them
  are of one record where no required member's name (or the id member's), quoted and followed by
  its colon, stands twice in them; one at least where the stretch starts as a record. Where no
  part is longer than the median length in bytes of the whole records around the stretch (up to
  8 before it and 8 after it, the lower of two middles), the stretch held as many records of that
  length as its length in bytes makes, rounded half up, where that is more. A longer part may be
  of a long record the zeros lie inside, and where the list breaks off in the stretch what came
  after is not known: there the parts alone tell.
- The list is cut short when its text does not end with the closing bracket and no closing
  bracket stood where an element could.

The tests of the list's reader (tests/foundation/ListRecordsTest.cpp and EarlierListTest.cpp, through
tests/support/CarefulListReader) run it on each list they read and compare the rows:
  python3 tests/helpers/list-records.py --id-field key --required key:integer,title:text FILE...
"""

import argparse
import json
import math
import re
import sys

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


HEX = set("0123456789abcdefABCDEF")


def is_whole64(value):
    """Whether a number is whole and within 64 bits, as a record's parse keeps it as an integer
    (a whole number beyond them is read as the nearest double first)."""
    if isinstance(value, int) and -INT64 <= value < INT64:
        return True
    value = float(value)
    return math.isfinite(value) and value == int(value) and -INT64 <= value < INT64


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


URL = re.compile(r"(?:[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=]|%[0-9A-Fa-f]{2})+")
FORMS = {
    "text": lambda value: isinstance(value, str),
    "uuid": lambda value: isinstance(value, str) and len(value) == 36
    and all(char == "-" if index in (8, 13, 18, 23) else char in HEX for index, char in enumerate(value)),
    "integer": lambda value: is_number(value) and is_whole64(value),
    "seconds": lambda value: is_number(value) and abs(float(value)) <= 1e12,
    "list": lambda value: isinstance(value, list),
    "bool": lambda value: isinstance(value, bool),
    # Not empty, and only the characters a URL holds written out (RFC 3986), escapes whole.
    "url": lambda value: isinstance(value, str) and value != "" and URL.fullmatch(value) is not None,
}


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
            members = reading.fitting(record)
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
    def __init__(self, text, id_field, required, optional):
        self.text = text
        self.id_field = id_field
        # {name: form}
        self.required = required
        # {name: form}: a record may lack these or hold null, but no value of another form.
        self.optional = optional
        # [kind, begin, end, key]; kind "stretch" for a stretch that does not read and starts as
        # no record, counted only where it held records.
        self.rows = []
        self.taken = set()
        self.end_met = False

    def fitting(self, record):
        """The required members `record` has in their forms."""
        return {name for name, form in self.required.items() if name in record and FORMS[form](record[name])}

    def lacks(self, record):
        misfits = any(record.get(name) is not None and not FORMS[form](record[name]) for name, form in self.optional.items())
        return misfits or len(self.fitting(record)) != len(self.required)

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
            pieces = self.fitting(read[0]) if lacking else set()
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


def opens_list(text, bracket):
    """Whether the bracket at `bracket` opens the list, not a list inside a record."""
    before = bracket
    while before > 0 and text[before - 1] in SPACE:
        before -= 1
    if before > 0 and text[before - 1] == ":":
        return False
    at = past_space(text, bracket + 1)
    closed = at + 1 if at < len(text) and text[at] == "]" else closing_after(text, at)
    return closed is None or not closes_in_record(text, closed)


def array_start(reading):
    """(where the first element may stand, whether stray bytes stand before the list, where those
    begin when the list has no bracket of its own), or None."""
    text = reading.text
    at = past_space(text, 1 if text.startswith("\ufeff") else 0)
    if at < len(text) and text[at] == "[":
        return at + 1, False, None
    try:
        DECODER.decode(text[at:])
        return None
    except (ValueError, RecursionError):
        pass
    record = next_record(reading, at, set())
    bracket = text.find("[", at)
    if bracket >= 0 and (record is None or bracket < record[0]) and opens_list(text, bracket):
        return bracket + 1, True, None
    if record is None:
        return None
    return record[0], True, at


def byte_length(text):
    return len(text.encode("utf-8", "surrogateescape"))


def parts_left(stretch):
    """What is left of records in a stretch between its runs of zeros, without commas and space:
    only parts that hold a record's marks (a brace, a quote, a colon)."""
    parts = (part.strip(SPACE + ",") for part in stretch.split("\0"))
    return [part for part in parts if any(mark in part for mark in '{}":')]


def names_a_member_twice(parts, names):
    for name in names:
        quoted = '"' + name + '"'
        seen = 0
        for part in parts:
            at = part.find(quoted)
            while at >= 0:
                after = past_space(part, at + len(quoted))
                if (at == 0 or part[at - 1] != "\\") and after < len(part) and part[after] == ":":
                    seen += 1
                at = part.find(quoted, at + 1)
        if seen > 1:
            return True
    return False


def median_around(lengths, before):
    """The median of up to 8 whole records' lengths before a stretch and 8 after it."""
    around = sorted(lengths[max(0, before - 8):before + 8])
    return around[(len(around) - 1) // 2] if around else None


def records_held(stretch, starts_as_record, names, typical, at_cut):
    least = 1 if starts_as_record else 0
    if "\0" not in stretch:
        return least
    parts = parts_left(stretch)
    told = max(least, 1 if len(parts) > 1 and not names_a_member_twice(parts, names) else len(parts))
    if at_cut or typical is None or any(byte_length(part) > typical for part in parts):
        return told
    return max(told, (2 * byte_length(stretch) + typical) // (2 * typical))


def read_list(text, id_field, required, optional=None):
    reading = Reading(text, id_field, required, optional or {})
    start = array_start(reading)
    if start is None:
        return {"list": False}
    first, stray, bracket_lost_at = start
    if bracket_lost_at is not None:
        end = lost_end(text, bracket_lost_at, first)
        if end > bracket_lost_at:
            reading.rows.append(["stretch", bracket_lost_at, end, None])
    status = reading.read(first)
    if not stray:
        try:
            value = DECODER.decode(text[first - 1:])
            if isinstance(value, list) and not any(isinstance(one, dict) and reading.lacks(one) for one in value):
                status = "whole"
        except (ValueError, RecursionError):
            pass
    # The records the stretches that did not read held.
    names = list(required) + ([id_field] if id_field and id_field not in required else [])
    lengths = [byte_length(text[row[1]:row[2]]) for row in reading.rows if row[0] == "record"]
    rows = []
    lost = 0
    records = 0
    for index, row in enumerate(reading.rows):
        if row[0] == "record":
            records += 1
        if row[0] in ("lost", "stretch"):
            at_cut = status == "cut short" and index == len(reading.rows) - 1
            held = records_held(text[row[1]:row[2]], row[0] == "lost", names, median_around(lengths, records), at_cut)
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
        "kept": len(lengths),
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
    parser.add_argument("--required", default="", help="the members every record has and their forms, as name:form, comma-separated")
    parser.add_argument("--optional", default="", help="the members a record may lack or hold null, and their forms, the same way")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    for path in arguments.files:
        with open(path, "rb") as file:
            text = file.read().decode("utf-8", "surrogateescape")
        required = dict(member.rsplit(":", 1) for member in arguments.required.split(",") if member)
        optional = dict(member.rsplit(":", 1) for member in arguments.optional.split(",") if member)
        print(json.dumps(in_bytes(text, read_list(text, arguments.id_field, required, optional))))


if __name__ == "__main__":
    main()
