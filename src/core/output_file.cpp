#include "core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <system_error>

#include "core/name_characters.h"

namespace vormel::core {

namespace {

constexpr int kNameAttempts = 100;
constexpr std::size_t kRandomLetters = 6;
// The "." before the output's name and the "." before the random letters.
constexpr std::size_t kTemporaryExtra = 2 + kRandomLetters;

// The longest file name folder takes; the usual limit when it cannot tell.
std::size_t longestName(const std::string& folder) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// ".NAME.xxxxxx" in folder: hidden, in the folder the rename stays within.
// NAME is the output's name cut to fit longestName (between characters of a
// UTF-8 name), so any name the output may take has a temporary; the random
// letters keep apart the temporaries of outputs that share the part kept.
std::string temporaryName(const std::string& folder, std::string_view name, std::size_t longest,
                          std::random_device& random) {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t room = longest > kTemporaryExtra ? longest - kTemporaryExtra : 0;
    std::string temporary = folder + ".";
    temporary += name.substr(0, leadingSizeWithin(name, room, nameUnit(name)));
    temporary += '.';
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        temporary.push_back(kLetters[random() % kLetters.size()]);
    return temporary;
}

}  // namespace

std::string fileFailureText(std::string_view action, std::string_view path, int error) {
    std::string text = "Cannot ";
    text += action;
    text += ' ';
    text += path;
    text += ": ";
    // The library's own text of errno, without strerror's shared buffer.
    text += std::generic_category().message(error);
    return text;
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    error_ = 0;
    creationFailed_ = false;
    // A folder in the way would only show at the rename, after the whole run.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        fail(true);
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    const std::string_view name = std::string_view(path).substr(folder.size());
    // Like the folder, a name the folder cannot take would only show at the rename.
    const std::size_t longest = longestName(folder);
    if (name.size() > longest) {
        errno = ENAMETOOLONG;
        fail(true);
        return false;
    }
    // Created exclusively with the mode of any new file (the umask applies),
    // so no existing file and no other run's temporary is ever written.
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary_ = temporaryName(folder, name, longest, random);
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        fail(true);
        temporary_.clear();
        return false;
    }
    handle_ = ::fdopen(fd, "wb");
    if (handle_ == nullptr) {
        fail(true);
        ::close(fd);
        discard();
        return false;
    }
    // The library's own buffer would only copy the blocks a second time.
    std::setvbuf(handle_, nullptr, _IONBF, 0);
    buffer_ = std::make_unique<char[]>(kBlockSize);
    used_ = 0;
    return true;
}

void OutputFile::fail(bool creating) {
    if (error_ != 0)
        return;
    error_ = errno != 0 ? errno : EIO;
    creationFailed_ = creating;
}

void OutputFile::flush() {
    // Unlocked: a run's files belong to that run alone.
    if (used_ != 0 && fwrite_unlocked(buffer_.get(), 1, used_, handle_) != used_)
        fail(false);
    used_ = 0;
}

bool OutputFile::writeLong(std::string_view bytes) {
    flush();
    if (bytes.size() > kBlockSize) {
        if (fwrite_unlocked(bytes.data(), 1, bytes.size(), handle_) != bytes.size())
            fail(false);
    } else {
        std::memcpy(buffer_.get(), bytes.data(), bytes.size());
        used_ = bytes.size();
    }
    return error_ == 0;
}

bool OutputFile::finish() {
    if (isOpen()) {
        flush();
        if (std::fclose(handle_) != 0)
            fail(false);
        handle_ = nullptr;
        buffer_.reset();
    }
    return error_ == 0;
}

bool OutputFile::commit() {
    if (!isOpen() && temporary_.empty())
        return true;  // nothing to put in place
    // A file that lost lines never takes the output's name.
    if (!finish()) {
        discard();
        return false;
    }
    if (temporary_.empty())
        return true;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(true);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (isOpen()) {
        std::fclose(handle_);
        handle_ = nullptr;
        buffer_.reset();
    }
    used_ = 0;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::string OutputFile::failureText() const {
    return fileFailureText(creationFailed_ ? "create" : "write", path_, error_);
}

}  // namespace vormel::core
