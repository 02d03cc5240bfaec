#!/usr/bin/env python3
"""Tests of the key finder behind check_i18n.py, on small sources written here."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import i18n_sources  # noqa: E402


def found(text, cpp=True, rel="ZelvoRirEdarede/x.cpp"):
    return [(u.key, u.plural, u.via) for u in i18n_sources.scan_text(text, rel, cpp)]


class CppCalls(unittest.TestCase):
    def test_call_forms(self):
        cases = [
            ('auto a = L("设置");', [("设置", False, "L")]),
            ('auto a = L("已选 {0} 项", n);', [("已选 {0} 项", False, "L")]),
            ('auto a = Lp("{0} 个文件", n);', [("{0} 个文件", True, "Lp")]),
            ('auto a = I18n::templateOf("失败 {0}");', [("失败 {0}", False, "templateOf")]),
            ('auto a = I18n::templateOf("失败 {0} 项", count);', [("失败 {0} 项", True, "templateOf")]),
            ('auto a = I18n::templateOf("成功 {0}", std::nullopt);', [("成功 {0}", False, "templateOf")]),
            ('auto a = I18n::templateOf("已处理 {0}", p ? std::optional(n) : std::nullopt);',
             [("已处理 {0}", True, "templateOf")]),
            # Adjacent literals are one key; escapes decode.
            ('auto a = L("第一段"\n      "第二段");', [("第一段第二段", False, "L")]),
            ('auto a = L("说明：\\"引号\\"\\u00B7");', [('说明："引号"\u00b7', False, "L")]),
            ('auto a = L(R"(原样"文本)");', [('原样"文本', False, "L")]),
            ('auto a = L(u8"前缀");', [("前缀", False, "L")]),
        ]
        for source, want in cases:
            with self.subTest(source=source):
                self.assertEqual(found(source), want)

    def test_texts_in_comments_and_not_keys(self):
        source = '\n'.join([
            '// L("注释里的")',
            '/* Lp("块注释", 1) */',
            '#include "中文头.h"',
            'char c = \'"\';',
            'auto a = L(variable);',     # a key held in a variable: found where it is written
        ])
        self.assertEqual(found(source), [])

    def test_member_named_like_a_lookup_is_not_one(self):
        # Its Chinese argument still counts as a text held in a variable.
        self.assertEqual(found('obj.L("成员函数");'), [("成员函数", False, "literal")])

    def test_literals_held_in_variables_are_keys(self):
        source = 'item(menu, "关于");\nconst char* k = "复制" "一份";\nauto s = "plain";'
        self.assertEqual(found(source), [("关于", False, "literal"), ("复制一份", False, "literal")])

    def test_exempt_lines_and_places(self):
        self.assertEqual(found('auto reason = "内部原因"; // i18n-exempt: recorded only'), [])
        self.assertEqual(found('check("检查名");', rel="ZelvoRirEdarede/capture/Checks.cpp"), [])
        # Lookups in exempt places are still keys.
        self.assertEqual(found('check(L("文本"));', rel="ZelvoRirEdarede/capture/Checks.cpp"),
                         [("文本", False, "L")])


class QmlCalls(unittest.TestCase):
    def test_call_forms(self):
        cases = [
            ('text: qsTr("设置")', [("设置", False, "qsTr")]),
            ("text: qsTr('单引号')", [("单引号", False, "qsTr")]),
            ('text: qsTr("%n 个", "", count)', [("%n 个", True, "qsTr")]),
            ('text: Tr.key("键")', [("键", False, "Tr.key")]),
            ('text: Tr.count("{0} 项", n)', [("{0} 项", True, "Tr.count")]),
            ('text: Tr.fill(qsTr("{0} 项 · {1}"), [a, b])', [("{0} 项 · {1}", False, "qsTr")]),
            ('property string label: "系统清理#nav"', [("系统清理#nav", False, "literal")]),
            ('// qsTr("注释")\ntext: "plain"', []),
        ]
        for source, want in cases:
            with self.subTest(source=source):
                self.assertEqual(found(source, cpp=False, rel="ZelvoRirEdarede/qml/X.qml"), want)


class WholeTree(unittest.TestCase):
    def test_the_tree_scans_and_finds_lookups(self):
        uses = i18n_sources.scan_sources()
        self.assertTrue(any(u.via == "qsTr" for u in uses))
        self.assertTrue(any(u.via == "Lp" and u.plural for u in uses))


if __name__ == "__main__":
    unittest.main()
