"""Prints the ten slowest tests of the last run in each build tree given, from the JUnit
reports that scripts/ctest.sh keeps (TREE/Testing/junit.xml)."""
import os
import sys
import xml.etree.ElementTree as ET


def cases(tree):
    report = os.path.join(tree, "Testing", "junit.xml")
    if not os.path.exists(report):
        return []
    try:
        root = ET.parse(report).getroot()
    except ET.ParseError:
        return []
    label = os.path.basename(os.path.normpath(tree))
    return [(float(case.get("time") or 0), label, case.get("name") or "?")
            for case in root.iter("testcase")]


def main(trees):
    found = sorted((c for tree in trees for c in cases(tree)), reverse=True)
    if not found:
        return
    print("Slowest tests:")
    for secs, label, name in found[:10]:
        print(f"  {secs:7.1f}s  {label:<10}  {name}")


if __name__ == "__main__":
    main(sys.argv[1:])
