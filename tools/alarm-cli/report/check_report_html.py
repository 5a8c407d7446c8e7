#!/usr/bin/env python3
"""Checks an alarm performance report page: well-formed, self-contained, with its charts.

usage: check_report_html.py PAGE [CHART_ID...]
Exit status 0 when every check passes; the failures are printed otherwise.
"""
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

SVG = "{http://www.w3.org/2000/svg}"
CHARTS = ["chart-alarm-rate", "chart-top10", "chart-categories"]


class Tags(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack, self.problems = [], []

    def handle_starttag(self, tag, attrs):
        if tag in ("meta",):
            return
        self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.problems.append("html parser: </%s> does not close <%s>" % (tag, self.stack[-1] if self.stack else ""))
        else:
            self.stack.pop()


def main():
    path = sys.argv[1]
    text = open(path, encoding="utf-8").read()
    problems = []
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        print("not well-formed: %s" % e)
        return 1
    tags = Tags()
    tags.feed(text)
    tags.close()
    problems += tags.problems
    if tags.stack:
        problems.append("html parser: unclosed %s" % tags.stack)
    ids = {e.get("id") for e in root.iter(SVG + "svg")}
    for chart in sys.argv[2:] or CHARTS:
        if chart not in ids:
            problems.append("chart %s missing" % chart)
    for e in root.iter():
        name = e.tag.split("}")[-1]
        if name in ("script", "link", "img", "iframe", "object"):
            problems.append("<%s> in a self-contained page" % name)
        for attr, value in e.attrib.items():
            if attr.split("}")[-1] in ("href", "src") and value:
                problems.append("%s=%s fetches something" % (attr, value))
    if "url(" in text or "@import" in text:
        problems.append("the style fetches something")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
