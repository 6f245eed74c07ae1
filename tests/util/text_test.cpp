#include <gtest/gtest.h>

#include "util/digest.hpp"
#include "util/py_float.hpp"
#include "util/render.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

TEST(Text, CodePointLengthAndPythonStrip) {
    EXPECT_EQ(utf8_length("张三"), 2u);
    EXPECT_EQ(utf8_length("a😀b"), 3u);
    EXPECT_EQ(utf8_length(std::string(255, 'x')), 255u);
    EXPECT_EQ(py_strip("\u3000 张三\u00a0\t\n"), "张三");
    EXPECT_EQ(py_strip("  "), "");
    EXPECT_EQ(py_strip("a b"), "a b");
    EXPECT_EQ(py_strip("\u2003x\u2028"), "x");
    EXPECT_EQ(py_strip("中"), "中");  // a multi-byte character that is not white space stays
}

TEST(Text, PythonRepr) {
    EXPECT_EQ(py_repr("abc"), "'abc'");
    EXPECT_EQ(py_repr("it's"), "\"it's\"");
    EXPECT_EQ(py_repr("a'b\"c"), "'a\\'b\"c'");
    EXPECT_EQ(py_repr("学历\n"), "'学历\\n'");
    EXPECT_EQ(py_repr("back\\slash"), "'back\\\\slash'");
}

TEST(PyFloat, ReprMatchesPython) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},      {1.0, "1.0"},       {-2.5, "-2.5"},          {0.1, "0.1"},
        {1e16, "1e+16"},   {1e15, "1000000000000000.0"},                {123456789.125, "123456789.125"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-10, "1.5e-10"},   {1234.5678, "1234.5678"},
        {1.0 / 3, "0.3333333333333333"},        {2e300, "2e+300"},       {12.0, "12.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(py_float_repr(value), text) << text;
}

TEST(Digest, Md5AndStrictBase64) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(base64_encode("I21.000"), "STIxLjAwMA==");
    EXPECT_EQ(base64_decode("STIxLjAwMA=="), "I21.000");
    EXPECT_EQ(base64_decode(base64_encode("心肌梗死")), "心肌梗死");
    EXPECT_EQ(base64_decode(""), "");
    for (const char* bad : {"STIxLjAwMA", "STIx LjAw", "ST=xLjAw", "STIxLjAwMA=A", "@@@@", "STIxLjAwMA==="})
        EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(Render, MessageRenderings) {
    EXPECT_EQ(render_list({"学历"}), "['学历']");
    EXPECT_EQ(render_list({}), "[]");
    EXPECT_EQ(render_value_group({"12345", "2021-03-04 08:00:00", ""}), "('12345', '2021-03-04 08:00:00', '')");
    EXPECT_EQ(render_set({}), "{}");
    EXPECT_EQ(render_set({"03", "04"}), "{'03', '04'}");
    EXPECT_EQ(render_value(std::optional<DateTime>(DateTime::from_parts(2021, 3, 4, 8))), "2021-03-04 08:00:00");
    EXPECT_EQ(render_value(std::optional<std::string>()), "");
}

TEST(Render, Percentages) {
    EXPECT_EQ(print_fraction_in_str_percentage(1, 3), "33.33%");
    EXPECT_EQ(print_fraction_in_str_percentage(12, 1000), "1.20%");
    EXPECT_EQ(print_fraction_in_str_percentage(5, 0), "-");
    EXPECT_EQ(print_num_in_str_percentage(0.5), "50.00%");
    EXPECT_EQ(print_fraction_in_str_percentage(1, 8), "12.50%");
    EXPECT_EQ(string_format_add_placeholder_one("共{count}条，{count}个"), "共1条，1个");
}

}  // namespace
}  // namespace qelvora
