#!/usr/bin/env python3
"""Three-way merge of one translation table, for git's merge-driver hook.

Branches that add texts each append keys to the same tables, which a line merge reports as a
conflict. This merges by key: keys are taken in our order, keys the other side added follow in
its order, a key the other side changed or removed takes its change when ours kept the base value.
When both sides changed one key differently, ours is kept and the key is named on stderr with
exit status 1, so git reports the conflict.

Set up once per clone:
  git config merge.i18n.name "translation tables by key"
  git config merge.i18n.driver "python3 scripts/merge_i18n.py %O %A %B"
"""
import json
import sys


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return {}
    return json.loads(text) if text.strip() else {}


def main(base_path, ours_path, theirs_path):
    base, ours, theirs = load(base_path), load(ours_path), load(theirs_path)
    result = dict(ours)
    conflicts = []
    for key, value in theirs.items():
        if key not in base:
            if key in ours and ours[key] != value:
                conflicts.append(key)
            else:
                result[key] = value
        elif value != base[key]:
            if key not in ours or ours[key] == base[key]:
                result[key] = value
            elif ours[key] != value:
                conflicts.append(key)
    for key in base:
        if key not in theirs and key in ours:
            if ours[key] == base[key]:
                del result[key]
            else:
                conflicts.append(key)
    with open(ours_path, "w", encoding="utf-8") as f:
        f.write(json.dumps(result, ensure_ascii=False, indent=2) + "\n")
    for key in conflicts:
        print(f"merge_i18n: {ours_path}: both sides changed {key!r}; kept ours", file=sys.stderr)
    return 1 if conflicts else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
