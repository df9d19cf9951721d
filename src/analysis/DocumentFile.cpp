#include "analysis/DocumentFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/Molecule.h"
#include "platform/core/Archive.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIncompatibleVersion = "Incompatible zlm-file version!";

bool IsReadVersion(int version) {
    return version == 200 || version == 201;
}

std::string SystemError(const std::string& what, const fs::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// A file descriptor closed on every path out.
class CFileHandle {
public:
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    int Get() const { return m_fd; }
    // Closes now; close reports write errors some file systems delay until then.
    int Close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Creates a new file beside target, readable as a new file would be.
int CreateTemporary(const fs::path& target, fs::path& temporary) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary =
            folder / ("." + target.filename().string().substr(0, 180) + "." + std::to_string(::getpid()) +
                      "." + std::to_string(counter++) + "." + std::to_string(random()) + ".tmp");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes in parts of this size, so that a large file tells how it gets on.
constexpr std::size_t kWritePart = std::size_t{1} << 20;

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::function<void(std::size_t)>& report) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t part = std::min(kWritePart, bytes.size() - done);
        const ssize_t written = ::write(fd, bytes.data() + done, part);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
        if (report) report(done);
    }
    return true;
}

// Turns bytes done of a whole into rising whole per cents for a progress.
class CPercent {
public:
    // told: the per cent told before, by an earlier part of the work.
    CPercent(const DocumentProgress& progress, double whole, int told = -1)
        : m_progress(progress), m_whole(whole), m_last(told) {}
    void operator()(double done) {
        if (!m_progress || !(m_whole > 0.0)) return;
        Tell(static_cast<int>(std::min(100.0, 100.0 * done / m_whole)));
    }
    void Tell(int percent) {
        if (!m_progress || percent <= m_last) return;
        m_last = percent;
        m_progress(percent);
    }

private:
    const DocumentProgress& m_progress;
    double m_whole;
    int m_last;
};

} // namespace

bool ReplaceFile(const fs::path& path, std::span<const std::uint8_t> bytes, std::string& error,
                 const char* failure, const std::function<void(std::size_t bytes)>& written) {
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }

    // A file we may not write stays as it is, as when it is written in place.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
        error = SystemError(failure, path, errno);
        return false;
    }
    fs::path temporary;
    CFileHandle file(CreateTemporary(target, temporary));
    if (file.Get() < 0) {
        error = SystemError(failure, path, errno);
        return false;
    }
    struct stat existing {};
    bool ok = true;
    int code = 0;
    if (::stat(target.c_str(), &existing) == 0 && ::fchmod(file.Get(), existing.st_mode & 07777) != 0) {
        ok = false;
        code = errno;
    }
    if (ok && (!WriteAll(file.Get(), bytes, written) || ::fsync(file.Get()) != 0)) {
        ok = false;
        code = errno;
    }
    if (file.Close() != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = SystemError(failure, path, code);
        return false;
    }
    // The new name lasts only once the folder is on disk too.
    CFileHandle folder(::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
    return true;
}

namespace {

// The reading half of SerializeDocument, quiet: the molecule's own load
// empties it quietly on damage; a refused version leaves it as it was, and a
// refused document leaves the plot counter as it was.
std::string ReadDocument(zel::CArchive& ar, CMolecule& molecule) {
    ar.SetFiniteRealsOnly(true);
    const int plotCounter = g_nPlotCounter;
    int version = 0;
    std::string error;
    try {
        ar >> version;
    } catch (const zel::CArchiveException& e) {
        error = e.what();
    }
    if (error.empty() && !IsReadVersion(version)) error = kIncompatibleVersion;
    if (error.empty()) {
        molecule.Serialize(ar);
        error = molecule.GetErrorText();
    }
    if (error.empty())
        molecule.SetPlotState(2);
    else
        g_nPlotCounter = plotCounter;
    return error;
}

} // namespace

std::string SerializeDocument(zel::CArchive& ar, CMolecule& molecule) {
    // A document holds finite numbers only: anything else is damage.
    ar.SetFiniteRealsOnly(true);
    if (ar.IsStoring()) {
        ar << kDocumentVersion;
        molecule.Serialize(ar);
        return molecule.GetErrorText();
    }
    std::string error = ReadDocument(ar, molecule);
    if (!error.empty()) molecule.Reset();
    return error;
}

namespace {

// Stores the document; with a report, it is told the bytes stored at every
// step of them. A sizing store only counts, leaving bytes empty.
bool StoreDocument(CMolecule& molecule, std::vector<std::uint8_t>& bytes, std::string& error,
                   zel::CArchive::Storing mode, std::size_t* size = nullptr, std::size_t reserve = 0,
                   std::size_t step = 0, const zel::CArchive::ProgressReport& report = {}) {
    try {
        zel::CArchive ar(mode);
        ar.Reserve(reserve);
        if (report) ar.SetProgressReport(step, report);
        error = SerializeDocument(ar, molecule);
        if (!error.empty()) return false;
        if (size) *size = ar.StoredSize();
        if (mode == zel::CArchive::Storing::Keep) bytes = ar.TakeBytes();
        return true;
    } catch (const std::exception& e) {
        // Saving never takes the program down; the document stays in memory.
        error = std::string("Could not save the document: ") + e.what();
        return false;
    }
}

// Steps of a progress report: about 200 over the whole.
std::size_t ReportStep(std::size_t whole) {
    return std::max<std::size_t>(whole / 200, 1);
}

} // namespace

bool StoreDocumentBytes(CMolecule& molecule, std::vector<std::uint8_t>& bytes, std::string& error) {
    return StoreDocument(molecule, bytes, error, zel::CArchive::Storing::Keep);
}

bool LoadDocumentBytes(std::span<const std::uint8_t> bytes, CMolecule& molecule, std::string& error) {
    molecule.Reset();
    zel::CArchive ar(bytes);
    error = SerializeDocument(ar, molecule);
    return error.empty();
}

bool ReadDocumentBytes(std::span<const std::uint8_t> bytes, CMolecule& molecule, std::string& error,
                       const DocumentProgress& progress) {
    zel::CArchive ar(bytes);
    // The second half of an open: reading the file has told 50.
    CPercent percent(progress, 2.0 * static_cast<double>(bytes.size()), 50);
    if (progress)
        ar.SetProgressReport(ReportStep(bytes.size()),
                             [&](std::size_t done) { percent(static_cast<double>(bytes.size() + done)); });
    error = ReadDocument(ar, molecule);
    if (!error.empty()) return false;
    percent.Tell(100);
    return true;
}

bool SaveDocument(const fs::path& path, CMolecule& molecule, std::string& error,
                  const DocumentProgress& progress) {
    using Storing = zel::CArchive::Storing;
    std::vector<std::uint8_t> bytes;
    if (!progress)
        return StoreDocument(molecule, bytes, error, Storing::Keep) && ReplaceFile(path, bytes, error);

    std::size_t whole = 0;
    if (!StoreDocument(molecule, bytes, error, Storing::CountOnly, &whole)) return false;
    CPercent percent(progress, 2.0 * static_cast<double>(whole));
    percent.Tell(0);
    const double measured = static_cast<double>(whole);
    if (!StoreDocument(molecule, bytes, error, Storing::Keep, nullptr, whole, ReportStep(whole),
                       [&](std::size_t done) { percent(std::min(static_cast<double>(done), measured)); }))
        return false;
    // The file's bytes make the second half, whatever the measure said.
    const double stored = std::max(static_cast<double>(bytes.size()), 1.0);
    const auto written = [&](std::size_t done) {
        percent(measured + static_cast<double>(done) * measured / stored);
    };
    if (!ReplaceFile(path, bytes, error, "Could not save file", written)) return false;
    percent.Tell(100);
    return true;
}

namespace {

// Appends up to `count` bytes of the file (fewer at its end); false with errno
// set on a read error.
bool ReadSome(int fd, std::vector<std::uint8_t>& bytes, std::size_t count) {
    const std::size_t start = bytes.size();
    bytes.resize(start + count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, bytes.data() + start + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.resize(start + got);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(start + got);
    return true;
}

} // namespace

bool ReadDocumentFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& error,
                      const DocumentProgress& progress) {
    bytes.clear();
    CFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        error = SystemError("Could not open file", path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        error = SystemError("Could not open file", path, errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = SystemError("Could not open file", path, EISDIR);
        return false;
    }
    try {
        if (!ReadSome(file.Get(), bytes, 4)) {
            error = SystemError("Could not read file", path, errno);
            return false;
        }
        if (bytes.size() < 4) return true;
        const int version = static_cast<int>(static_cast<std::uint32_t>(bytes[0]) |
                                             static_cast<std::uint32_t>(bytes[1]) << 8 |
                                             static_cast<std::uint32_t>(bytes[2]) << 16 |
                                             static_cast<std::uint32_t>(bytes[3]) << 24);
        if (!IsReadVersion(version)) return true;

        // The size is a hint only: special files report 0, and a file may grow.
        constexpr std::size_t kChunk = std::size_t{1} << 20;
        const bool sized = S_ISREG(info.st_mode) && info.st_size > 4;
        const std::size_t size = sized ? static_cast<std::size_t>(info.st_size) : 0;
        if (sized) bytes.reserve(size);
        // The first half of an open.
        CPercent percent(progress, sized ? 2.0 * static_cast<double>(size) : 0.0);
        // Up to the size the buffer has room for; a chunk beyond it would
        // move the whole file to a buffer twice its size.
        while (bytes.size() < size) {
            const std::size_t before = bytes.size();
            if (!ReadSome(file.Get(), bytes, std::min(kChunk, size - before))) {
                error = SystemError("Could not read file", path, errno);
                return false;
            }
            percent(static_cast<double>(bytes.size()));
            if (bytes.size() == before) break; // the file shrank
        }
        // Whatever follows: a file without a size, or one that grew.
        for (;;) {
            std::uint8_t tail[1 << 16];
            const ssize_t n = ::read(file.Get(), tail, sizeof tail);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = SystemError("Could not read file", path, errno);
                return false;
            }
            if (n == 0) break;
            bytes.insert(bytes.end(), tail, tail + n);
        }
        percent.Tell(50);
    } catch (const std::bad_alloc&) {
        std::vector<std::uint8_t>().swap(bytes);
        error = "Could not read file " + path.string() + ": not enough memory to load it";
        return false;
    } catch (const std::length_error&) {
        std::vector<std::uint8_t>().swap(bytes);
        error = "Could not read file " + path.string() + ": not enough memory to load it";
        return false;
    }
    return true;
}

bool LoadDocument(const fs::path& path, CMolecule& molecule, std::string& error,
                  const DocumentProgress& progress) {
    std::vector<std::uint8_t> bytes;
    if (!ReadDocumentFile(path, bytes, error, progress)) return false;
    molecule.Reset();
    if (ReadDocumentBytes(bytes, molecule, error, progress)) return true;
    molecule.Reset();
    return false;
}
