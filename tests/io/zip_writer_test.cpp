#include "io/zip_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/doctor_exception.hpp"
#include "writer_test_support.hpp"

namespace qelvora {
namespace {

using ::testing::HasSubstr;

// Deterministic, moderately compressible content.
std::string sample_bytes(std::size_t size) {
    std::string out;
    out.reserve(size);
    std::uint32_t state = 12345;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out += "row," + std::to_string(state % 1000) + ",数据\n";
    }
    out.resize(size);
    return out;
}

FileNameBytesDict sample_package() {
    FileNameBytesDict files;
    files["A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx"] = sample_bytes(200000);
    files["summary.txt"] = "检测警告摘要";
    files["empty.txt"] = "";
    return files;
}

TEST(ZipWriter, EncryptedPackageOpensIn7ZipOnlyWithItsPassword) {
    const auto dir = test::writer_scratch_dir("zip_aes");
    const FileNameBytesDict files = sample_package();
    const auto zip = dir / "package.zip";
    test::write_bytes(zip, zip_file_name_bytes_dict_into_package(files, std::string("0123456789")));
    const std::string quoted = test::shell_quote(zip.string());

    const auto listing = test::run_command("7z l -slt -p0123456789 " + quoted);
    ASSERT_EQ(listing.exit_code, 0) << listing.output;
    // Names are listed (UTF-8 intact, folder kept), every entry is AES-256 over deflate, the empty one is
    // absent.
    EXPECT_THAT(listing.output,
                HasSubstr("Path = A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx"));
    EXPECT_THAT(listing.output, HasSubstr("Path = summary.txt"));
    EXPECT_THAT(listing.output, ::testing::Not(HasSubstr("empty.txt")));
    EXPECT_THAT(listing.output, HasSubstr("Method = AES-256 Deflate"));
    EXPECT_THAT(listing.output, ::testing::Not(HasSubstr("Encrypted = -")));

    const auto out_dir = dir / "out";
    const auto extracted =
        test::run_command("7z x -y -p0123456789 -o" + test::shell_quote(out_dir.string()) + " " + quoted);
    ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
    EXPECT_EQ(test::read_bytes(out_dir / "A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx"),
              files.at("A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx"));
    EXPECT_EQ(test::read_bytes(out_dir / "summary.txt"), "检测警告摘要");

    // Without a password 7-Zip would ask for one; stdin gives it nothing.
    for (const std::string& password : std::vector<std::string>{"-pwrong", ""}) {
        const auto refused = test::run_command("7z t " + password + " " + quoted + " < /dev/null");
        EXPECT_NE(refused.exit_code, 0) << password << "\n" << refused.output;
    }
}

TEST(ZipWriter, PlainPackageHasUtf8FlagOnlyForNonAsciiNamesAndLocalTimeStamps) {
    const auto dir = test::writer_scratch_dir("zip_plain");
    const auto zip = dir / "package.zip";
    test::write_bytes(zip, zip_file_name_bytes_dict_into_package(sample_package()));
    const auto checked = test::run_python(dir, R"(
import sys, time, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = {i.filename: i for i in z.infolist()}
    assert list(infos) == ["A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx", "summary.txt"], list(infos)
    assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in infos.values())
    assert all(i.flag_bits & 1 == 0 for i in infos.values()), "plain entries must not be encrypted"
    assert infos["A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx"].flag_bits & 0x800
    assert not infos["summary.txt"].flag_bits & 0x800
    assert z.read("summary.txt").decode() == "检测警告摘要"
    stamp = time.mktime(infos["summary.txt"].date_time + (0, 0, -1))
    assert abs(stamp - time.time()) < 300, infos["summary.txt"].date_time
)",
                                          {zip.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

TEST(ZipWriter, EmptyPackagesAreValidZipsWithoutEntries) {
    const auto dir = test::writer_scratch_dir("zip_empty");
    FileNameBytesDict only_empty;
    only_empty["a.txt"] = "";
    for (const auto& [label, files] :
         {std::pair{"none", FileNameBytesDict{}}, std::pair{"only_empty", only_empty}}) {
        for (const auto& password : {std::optional<std::string>{}, std::optional<std::string>{"pw"}}) {
            const std::string bytes = zip_file_name_bytes_dict_into_package(files, password);
            EXPECT_EQ(bytes.size(), 22u) << label;
            const auto zip = dir / (std::string(label) + ".zip");
            test::write_bytes(zip, bytes);
            const auto tested = test::run_command("7z t " + test::shell_quote(zip.string()));
            EXPECT_EQ(tested.exit_code, 0) << label << "\n" << tested.output;
        }
    }
}

TEST(ZipWriter, LogsThePackageEachEntryAndLeftOutEntries) {
    test::LogPayloads log;
    zip_file_name_bytes_dict_into_package(sample_package());
    const auto messages = log.messages();
    const auto has = [&](const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    const std::string package =
        "Zipping and wrapping data into package, len: 3, file_name_bytes_dict: "
        "['A001_市一医院_计算结果1/A001_市一医院_计算结果_表1-表8.xlsx', 'summary.txt', 'empty.txt']";
    EXPECT_TRUE(has("Start action - " + package + " .. ")) << ::testing::PrintToString(messages);
    EXPECT_TRUE(has("Start action - Zipping and wrapping data into package: summary.txt .. "));
    EXPECT_TRUE(has("file_bytes of file_name empty.txt is empty: b''"));
    EXPECT_FALSE(has("Start action - Zipping and wrapping data into package: empty.txt .. "));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.starts_with("Finished action - " + package + " in ");
    }));
}

TEST(ZipWriter, RejectsNamesThatCouldLeaveTheArchive) {
    for (const std::string& bad : std::vector<std::string>{
             "", "/etc/passwd", "../x.txt", "a/../../b.txt", "a/./b.txt", "a\\b.txt", "C:x.txt", "c:/x.txt",
             "a//b.txt", "folder/", std::string("a\0b", 3), std::string("\xff\xfe.txt")}) {
        FileNameBytesDict files;
        files["ok.txt"] = "x";
        files[bad] = "content";
        try {
            zip_file_name_bytes_dict_into_package(files);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(bad);
        } catch (const DoctorException& e) {
            EXPECT_THAT(e.text(), HasSubstr("压缩包内的文件名不安全"));
        }
    }
    for (const std::string& good :
         std::vector<std::string>{"a/b/c.txt", "..a.txt", "a..b/c", "表1 (副本).xlsx"}) {
        EXPECT_NO_THROW(check_zip_entry_name(good)) << good;
    }
}

TEST(ZipWriter, RefusesAnEmptyPassword) {
    EXPECT_THROW(zip_file_name_bytes_dict_into_package(sample_package(), std::string()),
                 std::invalid_argument);
    EXPECT_THROW(MemoryZipWriter(std::string("a\0b", 3)), std::invalid_argument);
}

}  // namespace
}  // namespace qelvora
