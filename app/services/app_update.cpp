#include "app/services/app_update.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/package_info.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/common/utf8.h"
#include "app/models/record.h"
#include "app/platform/platform_api.h"
#include "app/services/request.h"
#include "app/services/request_detail.h"

#include <QCoroFuture>
#include <QSysInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>

namespace orbelle {
namespace {

const FormatException& updateBadMetadata() {
    static const FormatException e("Invalid platform update metadata");
    return e;
}

const std::string& updateText(const Json& release, const char* key) {
    const auto it = release.find(key);
    if (it == release.end() || !it->is_string()) throw JsonReadError(key, "expected text");
    return it->get_ref<const std::string&>();
}

std::optional<long long> updateInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool updateAllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> updateSplit(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t next = text.find(at, start);
        parts.push_back(
            text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        if (next == std::string_view::npos) return parts;
        start = next + 1;
    }
}

int updateSign(long long a, long long b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int comparePreRelease(std::string_view a, std::string_view b) {
    const auto left = updateSplit(a, '.');
    const auto right = updateSplit(b, '.');
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        const bool ln = updateAllDigits(left[i]), rn = updateAllDigits(right[i]);
        const auto li = ln ? updateInteger(left[i]) : std::nullopt;
        const auto ri = rn ? updateInteger(right[i]) : std::nullopt;
        if (li && ri) {
            if (int c = updateSign(*li, *ri)) return c;
            continue;
        }
        if (li) return -1; // an integer sorts before a word
        if (ri) return 1;
        if (int c = QString::fromUtf8(left[i].data(), left[i].size())
                        .compare(QString::fromUtf8(right[i].data(), right[i].size()), Qt::CaseSensitive))
            return c < 0 ? -1 : 1;
    }
    return updateSign(static_cast<long long>(left.size()), static_cast<long long>(right.size()));
}

struct UpdateVersionParts {
    long long major = 0, minor = 0, patch = 0;
    std::optional<std::string_view> pre;
    long long build = 0;
};

UpdateVersionParts updateVersionParts(std::string_view text) {
    UpdateVersionParts parts;
    const std::size_t plus = text.find('+');
    const std::string_view beforeBuild = text.substr(0, plus);
    const std::size_t dash = beforeBuild.find('-');
    const std::string_view core = beforeBuild.substr(0, dash);
    if (dash != std::string_view::npos) parts.pre = beforeBuild.substr(dash + 1);
    if (plus != std::string_view::npos) parts.build = updateInteger(text.substr(plus + 1)).value_or(0);
    const auto numbers = updateSplit(core, '.');
    long long* slots[] = {&parts.major, &parts.minor, &parts.patch};
    for (std::size_t i = 0; i < numbers.size() && i < 3; ++i) {
        const auto value = updateInteger(numbers[i]);
        if (!value) throw FormatException("Invalid version: " + std::string(text));
        *slots[i] = *value;
    }
    return parts;
}

void updateEnsureFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw FormatException("Invalid release file name");
}

QFuture<std::string> updateShaOnWorker(std::string path) {
    return runOnWorker<std::string>([path = std::move(path)] { return fileSha256(path); });
}

} // namespace

UpdateTarget platformUpdateTarget(std::string_view abi) {
    if (abi == "x86_64" || abi == "x64") return {std::string(kPlatformName), "x64", "deb"};
    if (abi == "arm64" || abi == "aarch64") return {std::string(kPlatformName), "arm64", "deb"};
    throw UnsupportedError("Unsupported update ABI: " + std::string(abi));
}

UpdateTarget currentUpdateTarget() {
    return platformUpdateTarget(QSysInfo::currentCpuArchitecture().toStdString());
}

std::optional<std::string> selfUpdateSuffix() {
    return std::nullopt;
}

PlatformUpdate PlatformUpdate::fromJson(const Json& release, bool forceUpdate) {
    if (!release.is_object()) throw JsonReadError("release", "expected an object");
    PlatformUpdate u;
    u.forceUpdate = forceUpdate;
    u.version = updateText(release, "version");
    static const std::regex versionRule(R"(^\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?$)");
    if (!std::regex_match(u.version, versionRule)) throw updateBadMetadata();

    const auto build = release.find("build_number");
    if (build == release.end() || !build->is_number())
        throw JsonReadError("build_number", "expected a number");
    const double number = build->get<double>();
    if (build->is_number_integer()) {
        if (build->is_number_unsigned() && build->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw updateBadMetadata();
        u.buildNumber = build->get<std::int64_t>();
    } else {
        if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18) throw updateBadMetadata();
        u.buildNumber = static_cast<std::int64_t>(std::trunc(number));
    }
    if (u.buildNumber < 0) throw updateBadMetadata();

    const auto notes = release.find("release_notes");
    if (notes != release.end() && !notes->is_null()) {
        if (!notes->is_string()) throw JsonReadError("release_notes", "expected text");
        u.releaseNotes = notes->get<std::string>();
    }
    u.fileName = updateText(release, "filename");
    static const std::regex fileRule(R"(^[A-Za-z0-9][A-Za-z0-9._-]{1,179}$)");
    if (!std::regex_match(u.fileName, fileRule)) throw updateBadMetadata();
    u.sha256 = updateText(release, "sha256");
    static const std::regex digestRule(R"(^[0-9a-f]{64}$)");
    if (!std::regex_match(u.sha256, digestRule)) throw updateBadMetadata();

    const std::string& url = updateText(release, "download_url");
    u.downloadUrl = QUrl(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.downloadUrl.isValid()) throw FormatException("Invalid URI: " + url);
    if (u.downloadUrl.scheme() != "https" || u.downloadUrl.host().isEmpty() ||
        !u.downloadUrl.userInfo().isEmpty() || u.downloadUrl.hasFragment())
        throw updateBadMetadata();
    return u;
}

std::string releaseAssetName(std::string_view tag, std::string_view suffix) {
    if (!tag.empty() && tag.front() == 'v') tag.remove_prefix(1);
    return "Orbelle VPN-" + std::string(tag) + "-" + std::string(suffix);
}

void checkReleaseTag(std::string_view tag) {
    // Git refuses control bytes in a tag name; one in a redirect is not a tag, and would end up in
    // the downloaded file's name.
    const bool control = std::any_of(tag.begin(), tag.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
    });
    if (tag.empty() || control || tag.find('/') != std::string_view::npos ||
        tag.find('\\') != std::string_view::npos || tag.find("..") != std::string_view::npos)
        throw FormatException("Invalid release tag: " + std::string(tag));
}

QUrl releaseAssetUri(std::string_view tag, std::string_view name) {
    const CodeHostSettings& host = request().codeHost();
    const auto segment = [](std::string_view s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(s.data(), s.size())));
    };
    QUrl url(QString::fromStdString(host.webBase));
    QString path = url.path();
    if (path.endsWith('/')) path.chop(1);
    path += "/" + segment(host.owner) + "/" + segment(host.repository) + "/releases/download/" +
            segment(tag) + "/" + segment(name);
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

std::string releaseTagOfRedirect(std::string_view location) {
    const QUrl target(QString::fromUtf8(location.data(), static_cast<qsizetype>(location.size())));
    const QStringList segments = target.path(QUrl::FullyDecoded).split('/', Qt::SkipEmptyParts);
    const qsizetype at = segments.indexOf("tag");
    if (at < 0 || at + 1 >= segments.size() || segments[at + 1].isEmpty())
        throw FormatException("No release tag in the redirect");
    return segments[at + 1].toStdString();
}

std::optional<std::string> releaseChecksum(std::string_view sums, std::string_view name) {
    for (std::string_view raw : updateSplit(sums, '\n')) {
        const std::string line = trim(raw);
        if (line.size() < 67 || (line[65] != ' ' && line[65] != '*') || line[64] != ' ') continue;
        const std::string_view digest(line.data(), 64);
        if (!std::all_of(digest.begin(), digest.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            continue;
        std::string_view file(line.data() + 66, line.size() - 66);
        if (file.starts_with("./") && file.size() > 2) file.remove_prefix(2);
        if (file != name) continue;
        std::string lower(digest);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }
    return std::nullopt;
}

std::string fileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    if (in.bad()) throw std::runtime_error("Cannot read " + path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

QCoro::Task<std::string> fileSha256OnWorker(std::string path) {
    co_return co_await updateShaOnWorker(std::move(path));
}

QCoro::Task<void> clearUpdateDownloads() {
    auto clear = []() -> QCoro::Task<void> {
        const std::string dir = co_await appPath().updateDirPath();
        co_await safeDelete(dir, true);
    };
    const Settled<void> cleared = co_await settled(clear());
    if (cleared.error)
        commonPrint().log("Clearing update downloads failed: " + compactError(cleared.error),
                          LogLevel::warning);
}

int compareVersions(std::string_view a, std::string_view b) {
    const UpdateVersionParts l = updateVersionParts(a), r = updateVersionParts(b);
    if (int c = updateSign(l.major, r.major)) return c;
    if (int c = updateSign(l.minor, r.minor)) return c;
    if (int c = updateSign(l.patch, r.patch)) return c;
    if (l.pre != r.pre) {
        if (!l.pre) return 1; // a release is newer than its pre-releases
        if (!r.pre) return -1;
        if (int c = comparePreRelease(*l.pre, *r.pre)) return c;
    }
    return updateSign(l.build, r.build);
}

std::string scopeReleaseNotes(std::string_view body) {
    static constexpr std::string_view begin = "<!-- tervane:changelog:begin -->";
    static constexpr std::string_view end = "<!-- tervane:changelog:end -->";
    const std::size_t start = body.find(begin);
    if (start == std::string_view::npos) return std::string(body);
    const std::string_view rest = body.substr(start + begin.size());
    return std::string(rest.substr(0, rest.find(end)));
}

std::vector<std::string> parseReleaseBody(const std::optional<std::string>& body) {
    std::vector<std::string> bullets;
    if (!body) return bullets;
    const std::string scope = scopeReleaseNotes(*body);
    for (std::string_view line : updateSplit(scope, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] != '-') continue;
        const std::size_t afterDash = i + 1;
        std::size_t j = afterDash;
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
            ++j;
        if (j == afterDash) continue; // "-" needs a blank after it
        std::string text = trim(line.substr(j));
        if (!text.empty()) bullets.push_back(std::move(text));
    }
    return bullets;
}

std::optional<ChangelogVersion> parseReleaseChangelog(const std::optional<std::string>& body) {
    if (!body) return std::nullopt;
    static constexpr std::string_view marker = "<!-- tervane:changelog:json";
    const std::size_t start = body->find(marker);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + marker.size();
    const std::size_t end = body->find("-->", from);
    if (end == std::string::npos) return std::nullopt;
    try {
        const Json json = parseBoundedJson(std::string_view(*body).substr(from, end - from));
        const Changelog changelog = orbelle::fromJson<Changelog>(json);
        if (changelog.schemaVersion != 1) {
            commonPrint().log("changelog schema " + std::to_string(changelog.schemaVersion) +
                                  " is not supported",
                              LogLevel::warning);
            return std::nullopt;
        }
        if (changelog.versions.empty()) return std::nullopt;
        return changelog.versions.front();
    } catch (const std::exception& e) {
        commonPrint().log("changelog decode failed " + compactError(e), LogLevel::warning);
        return std::nullopt;
    }
}

// ---- the checks and downloads of Request ----

namespace {

Json updateRecordOf(const PlatformUpdate& u) {
    Json update = {{"version", u.version},
                   {"build_number", u.buildNumber},
                   {"release_notes", u.releaseNotes},
                   {"filename", u.fileName},
                   {"sha256", u.sha256},
                   {"download_url", u.downloadUrl.toString(QUrl::FullyEncoded).toStdString()},
                   {"force_update", u.forceUpdate}};
    return {{"tag_name", u.version + "+" + std::to_string(u.buildNumber)},
            {"body", u.releaseNotes},
            {"platform_update", std::move(update)}};
}

} // namespace

QCoro::Task<std::optional<Json>> Request::platformRelease() {
    const UpdateTarget target = currentUpdateTarget();
    const PackageInfo running = readerOrThrow().packageInfo();
    const Json answer = co_await platformApi()->checkUpdate(target.platform, target.arch, target.packageType,
                                                            running.version, running.buildNumber);
    if (!answer.is_object() || !answer.contains("release") || answer["release"].is_null())
        co_return std::nullopt;
    const Json& release = answer["release"];
    const auto textIs = [&](const char* key, const std::string& value) {
        return release.contains(key) && release[key].is_string() && release[key].get<std::string>() == value;
    };
    if (!release.is_object() || !textIs("platform", target.platform) ||
        !(textIs("arch", target.arch) || textIs("arch", "universal")) ||
        !textIs("package_type", target.packageType) || !textIs("channel", "stable"))
        throw FormatException("Update target does not match this build");
    const bool force = answer.contains("force_update") && answer["force_update"] == true;
    co_return updateRecordOf(PlatformUpdate::fromJson(release, force));
}

QCoro::Task<std::optional<Json>> Request::checkForUpdate() {
    const PackageInfo running = readerOrThrow().packageInfo();
    if (platformApi()->configured()) {
        std::optional<Json> record = co_await platformRelease();
        if (!record) co_return std::nullopt;
        const Json& update = (*record)["platform_update"];
        const int order = compareVersions(update["version"].get<std::string>(), running.version);
        if (order > 0) co_return record;
        if (order < 0) co_return std::nullopt;
        const long long build = updateInteger(running.buildNumber).value_or(0);
        if (update["build_number"].get<long long>() > build) co_return record;
        co_return std::nullopt;
    }
    Json latest = co_await latestRelease();
    std::string tag = latest.value("tag_name", std::string());
    std::erase(tag, 'v');
    if (compareVersions(tag, running.version) > 0) co_return latest;
    co_return std::nullopt;
}

QCoro::Task<Json> Request::latestRelease() {
    if (platformApi()->configured()) {
        std::optional<Json> record = co_await platformRelease();
        if (!record) throw FormatException("No published release for this platform");
        co_return std::move(*record);
    }
    const std::string repo = "/" + codeHost_.owner + "/" + codeHost_.repository;
    std::exception_ptr apiFailure;
    try {
        FetchOptions options;
        options.path = codeHost_.apiBase + "/repos" + repo + "/releases/latest";
        QUrl api(QString::fromStdString(options.path));
        HeaderList accept;
        accept.emplace_back("accept", "application/json");
        Fetched fetched = co_await fetch(*general_, std::move(api), std::move(accept), options);
        Json release;
        try {
            release = parseBoundedJson(fetched.body.toStdString());
        } catch (const Json::exception& e) {
            throw FormatException(std::string("Invalid release answer: ") + e.what());
        }
        if (!release.is_object()) throw FormatException("Invalid release answer");
        co_return release;
    } catch (const RequestException&) {
        apiFailure = std::current_exception();
    }
    commonPrint().log("latest release API failed: " + compactError(apiFailure), LogLevel::warning);

    FetchOptions page;
    page.followRedirects = false;
    page.maxStatus = 399;
    page.path = codeHost_.webBase + repo + "/releases/latest";
    QUrl pageUrl(QString::fromStdString(page.path));
    Fetched fetched = co_await fetch(*general_, std::move(pageUrl), HeaderList(), page);
    std::string location;
    for (const auto& [name, value] : fetched.headers)
        if (name == "location") location = value;
    Json record = Json::object();
    record["tag_name"] = releaseTagOfRedirect(location);
    co_return record;
}

QCoro::Task<std::string> Request::downloadVerifiedRelease(std::string tag, std::string name,
                                                          std::string directory,
                                                          std::optional<CancelToken> cancelToken,
                                                          ProgressCallback onReceiveProgress,
                                                          std::optional<PlatformUpdate> platformUpdate) {
    // The tag and the name come from outside: neither may lead out of the update directory.
    if (!platformUpdate) checkReleaseTag(tag);
    updateEnsureFileName(name);

    std::optional<std::string> expected;
    if (platformUpdate) {
        expected = platformUpdate->sha256;
    } else {
        FetchOptions sumsOptions;
        sumsOptions.cancelToken = cancelToken;
        const QUrl sumsUrl = releaseAssetUri(tag, "SHA256SUMS");
        sumsOptions.path = sumsUrl.toString().toStdString();
        Fetched sums = co_await fetch(*release_, sumsUrl, HeaderList(), sumsOptions);
        expected = releaseChecksum(sums.body.toStdString(), name);
    }
    if (!expected) throw ReleaseNotVerifiedException(name);

    std::filesystem::create_directories(directory);
    const std::string path = (std::filesystem::path(directory) / name).string();
    FetchOptions fileOptions;
    fileOptions.body = Body::file;
    fileOptions.filePath = path;
    fileOptions.cancelToken = cancelToken;
    fileOptions.onProgress = std::move(onReceiveProgress);
    const QUrl source = platformUpdate ? platformUpdate->downloadUrl : releaseAssetUri(tag, name);
    fileOptions.path = source.toString().toStdString();
    co_await fetch(*release_, source, HeaderList(), std::move(fileOptions));

    const std::string actual = co_await fileSha256OnWorker(path);
    if (actual != *expected) throw ReleaseNotVerifiedException(name);
    co_return path;
}

} // namespace orbelle
