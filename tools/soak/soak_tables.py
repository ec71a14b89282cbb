#!/usr/bin/env python3
"""The crash soak's reader: looks at a data folder with SQLite itself, beside the running engine.

  soak_tables.py snapshot DATA STATE   add every series row and sample record seen now to STATE
  soak_tables.py count DATA [--after TIME]
                                       print "HANDLE ROWS" per sensor: readings filed (after TIME)
  soak_tables.py verify DATA STATE --after TIME --sensors H1,H2,...
                                       everything in STATE still there, every table sound, and
                                       each sensor filed a reading after TIME

Times are the store's local ISO texts (yyyy-MM-ddTHH:mm:ss.zzz). Exit status 1 on any loss.
"""
import glob
import json
import os
import sqlite3
import sys

HEADER_END = "1900-01-01T00:00:00.000"  # the units and format rows come first


def quoted(identifier):
    return '"' + identifier.replace('"', '""') + '"'


def connect(path):
    # Read only in intent; a plain connection so that the engine's -wal and -shm are shared.
    db = sqlite3.connect(path, timeout=10)
    db.row_factory = sqlite3.Row
    return db


def table_of(path):
    return os.path.splitext(os.path.basename(path))[0]


def read_samples(data):
    path = os.path.join(data, "AZ_SAMPL.DB")
    db = connect(path)
    try:
        rows = db.execute("SELECT * FROM " + quoted("AZ_SAMPL")).fetchall()
    finally:
        db.close()
    return {r["Results Handle"]: {"sensor": r["Sensor Handle"], "start": r["Start TimeStamp"],
                                  "stop": r["Stop TimeStamp"]} for r in rows}


def series_files(data):
    return sorted(glob.glob(os.path.join(data, "series", "*.db")))


def read_series(path):
    db = connect(path)
    try:
        rows = db.execute("SELECT * FROM " + quoted(table_of(path))).fetchall()
    finally:
        db.close()
    out = {}
    for r in rows:
        stamp = r["TimeStamp"]
        if stamp is not None and stamp > HEADER_END:
            out[stamp] = [r[k] for k in r.keys() if k != "TimeStamp"]
    return out


def sensor_of_series(name, samples):
    # Series tables are named "<results>-<sensor>-..." or "<results>" alone.
    results = name.split("-", 1)[0]
    sample = samples.get(results)
    return sample["sensor"] if sample else None


def snapshot(data, state_path):
    state = {"series": {}, "samples": {}}
    if os.path.exists(state_path):
        with open(state_path) as f:
            state = json.load(f)
    samples = read_samples(data)
    for handle, record in samples.items():
        state["samples"][handle] = record
    for path in series_files(data):
        seen = state["series"].setdefault(os.path.basename(path), {})
        seen.update(read_series(path))
    with open(state_path + ".new", "w") as f:
        json.dump(state, f)
    os.replace(state_path + ".new", state_path)
    rows = sum(len(v) for v in state["series"].values())
    print(f"seen so far: {len(state['samples'])} sample records, {rows} readings")


def count(data, after):
    samples = read_samples(data)
    counts = {}
    for path in series_files(data):
        sensor = sensor_of_series(table_of(path), samples)
        if sensor is None:
            continue
        rows = [t for t in read_series(path) if after is None or t > after]
        counts[sensor] = counts.get(sensor, 0) + len(rows)
    for sensor in sorted(counts):
        print(sensor, counts[sensor])


def integrity(path):
    db = sqlite3.connect(path, timeout=10)
    try:
        result = [r[0] for r in db.execute("PRAGMA integrity_check").fetchall()]
    finally:
        db.close()
    return result == ["ok"], "; ".join(result[:5])


def verify(data, state_path, after, sensors):
    with open(state_path) as f:
        state = json.load(f)
    failures = []
    samples = read_samples(data)
    for handle, seen in state["samples"].items():
        now = samples.get(handle)
        if now is None:
            failures.append(f"sample record {handle} is gone")
        elif now["sensor"] != seen["sensor"] or now["start"] != seen["start"]:
            failures.append(f"sample record {handle} changed: {seen} -> {now}")
        elif (seen["stop"] or "") > (now["stop"] or ""):
            failures.append(f"sample record {handle} went back from stop {seen['stop']} to {now['stop']}")
    checked = 0
    for name, rows in state["series"].items():
        path = os.path.join(data, "series", name)
        if not os.path.exists(path):
            failures.append(f"series table {name} is gone ({len(rows)} readings)")
            continue
        now = read_series(path)
        for stamp, cells in rows.items():
            checked += 1
            if stamp not in now:
                failures.append(f"{name}: reading {stamp} is gone")
            elif now[stamp] != cells:
                failures.append(f"{name}: reading {stamp} changed from {cells} to {now[stamp]}")
    tables = sorted(glob.glob(os.path.join(data, "*.DB"))) + series_files(data)
    for path in tables:
        ok, text = integrity(path)
        if not ok:
            failures.append(f"{path}: integrity_check: {text}")
    resumed = {}
    for path in series_files(data):
        sensor = sensor_of_series(table_of(path), samples)
        if sensor is not None:
            resumed[sensor] = resumed.get(sensor, 0) + sum(1 for t in read_series(path) if t > after)
    for sensor in sensors:
        if resumed.get(sensor, 0) == 0:
            failures.append(f"{sensor}: no reading filed after the last restart ({after})")
    print(f"checked {checked} readings and {len(state['samples'])} sample records seen before the kills, "
          f"and {len(tables)} tables with integrity_check: {len(failures)} problems")
    print("readings after the last restart: " + ", ".join(f"{s} {resumed.get(s, 0)}" for s in sensors))
    for failure in failures:
        print("LOST: " + failure, file=sys.stderr)
    return 0 if not failures else 1


def main(argv):
    if len(argv) >= 3 and argv[0] == "snapshot":
        snapshot(argv[1], argv[2])
        return 0
    if len(argv) >= 2 and argv[0] == "count":
        after = argv[3] if len(argv) >= 4 and argv[2] == "--after" else None
        count(argv[1], after)
        return 0
    if len(argv) == 7 and argv[0] == "verify" and argv[3] == "--after" and argv[5] == "--sensors":
        return verify(argv[1], argv[2], argv[4], [s for s in argv[6].split(",") if s])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
