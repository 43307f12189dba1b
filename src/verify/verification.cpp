/*
 * Checks a backup in two passes: the listings of each folder and its copy are compared by name and
 * size, then a sample of the files with equal size is compared byte by byte. verifyBackup builds
 * one Verification and calls run once. compareSample must come after every verifyFolder, since the
 * plan names files by their index in candidates. Whole files are downloaded by daemon jobs into a
 * scratch folder, while parts of larger files are read where they lie on the account. roundHeld
 * and unverifiedFolders together decide whether the coverage moves on.
 */
#include "verify/verification.h"

#include "backup/launch_request.h"
#include "config/folder_list.h"
#include "platform/compared_file.h"
#include "platform/folder_paths.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "restore/restore_plan.h"
#include "stats/number_format.h"
#include "verify/account_part.h"
#include "verify/verify_sample.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <map>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 progressEveryMs = 2000;

// With the replace handler, dump writes a replacement character for invalid UTF-8 instead of
// throwing. The body ends in the "}" of its outer object, which is where runDaemonJobs puts the
// "_async" member.
QString bodyText(const Json& body) {
    return QString::fromStdString(
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The exclusion as the copies send it: "/" where it has "\".
std::string exclusionText(QString pattern) {
    return pattern.replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString();
}

// No `found` and no `error` means that the folder does not exist; no `found` with an `error` means
// that it could not be read. verifyFolder needs the two apart on the account's side, where a
// folder that does not exist is simply an empty copy.
struct Listing {
    std::vector<ListedFile> files;
    bool found = false;
    QString error; // when it could not be read for another reason
};

// The listing call of every file below `fs`, recursively, through the given filter.
QString listingBody(const QString& fs, const Json& filter) {
    return bodyText({{"fs", fs.toStdString()},
                     {"remote", ""},
                     {"opt", {{"recurse", true}, {"filesOnly", true}}},
                     {"_filter", filter}});
}

Listing listingOf(const JobEnd& end) {
    Listing listing;
    if (!end.success) {
        if (!isFolderNotFound(end.error))
            listing.error = end.error;
        return listing;
    }
    listing.found = true;
    for (const AccountEntry& entry :
         listingEntries(memberValue(end.status, QStringLiteral("output"))))
        if (!entry.isFolder)
            listing.files.push_back({entry.path, entry.size, entry.modified});
    return listing;
}

// The copies' own exclusion, as one rule, or none.
Json exclusionOf(const QString& exclude) {
    Json rules = Json::array();
    if (!exclude.isEmpty())
        rules.push_back(exclusionText(exclude));
    return {{"ExcludeRule", rules}};
}

// Whether the opened file is no longer the one the listing described.
bool changedSinceListed(const ComparedFile& file, const ListedFile& listed) {
    // Times less than a second apart count as equal, since a listing and a file system may keep
    // them with different precision. For a file listed at 10:00:00.400, one now at 10:00:00.900 is
    // unchanged and one at 10:00:01.400 has changed. A different size counts whatever the times
    // say.
    return file.size() != listed.size ||
           (listed.modified.isValid() &&
            std::abs(file.modified().msecsTo(listed.modified)) >= 1000);
}

// A file of a folder, with its copy's place on the account.
struct SampledFile {
    QString folder;
    QString accountFs;
    ListedFile file;
};

// The state of one verification. It holds references to its arguments, so they must outlive it,
// and run does not reset result and candidates, so an object serves for one run.
class Verification {
  public:
    Verification(const TRcloneRC& rclone, const VerificationSetup& setup, const LineSink& lines,
                 const Pause& pause)
        : rclone(rclone), setup(setup), lines(lines), pause(pause) {}

    // Every folder's two listings at once; what is on the account is listed whatever the
    // exclusion says now.
    VerificationResult run() {
        QStringList bodies, listed;
        for (const QString& folder : setup.folders) {
            // A blank or relative entry would have the daemon list the folder it runs in.
            if (const std::optional<QString> problem = folderEntryProblem(folder)) {
                result.unverifiedFolders << folder;
                result.problems << *problem;
                continue;
            }
            lines(QStringLiteral("Verificando ") + folder);
            const VerifiedFolder places = verifiedFolder(setup.destinoremoto, folder);
            // Two bodies go in for each folder added to `listed`, the local one first, so
            // listed[i] owns ends[2 * i] and ends[2 * i + 1]: the second listed folder has ends 2
            // and 3. A skipped entry must add to neither list, or every later pair would shift.
            bodies << listingBody(places.localFs, exclusionOf(setup.exclude))
                   << listingBody(places.accountFs, exclusionOf(QString()));
            listed << folder;
        }
        const std::vector<JobEnd> ends =
            runDaemonJobs(rclone, QStringLiteral("operations/list"), bodies, pause);
        for (qsizetype i = 0; i < listed.size(); ++i)
            verifyFolder(listed[i], ends[std::size_t(2 * i)], ends[std::size_t(2 * i + 1)]);
        compareSample();
        return result;
    }

  private:
    void verifyFolder(const QString& folder, const JobEnd& localEnd, const JobEnd& accountEnd) {
        const VerifiedFolder places = verifiedFolder(setup.destinoremoto, folder);
        const Listing local = listingOf(localEnd);
        // A local folder that is missing or unreadable must stop here: its empty listing would
        // otherwise pass as a folder without differences.
        if (!local.found) {
            result.unverifiedFolders << folder;
            result.problems
                << (local.error.isEmpty()
                        ? QStringLiteral("La carpeta %1 no existe en este equipo.").arg(folder)
                        : QStringLiteral("No se puede leer la carpeta %1: %2")
                              .arg(folder, local.error));
            return;
        }
        const Listing account = listingOf(accountEnd);
        // Only a real error stops here. When the copy does not exist, account.files is empty and
        // compareFolder reports each local file that is not pending as Missing.
        if (!account.error.isEmpty()) {
            result.unverifiedFolders << folder;
            result.problems << QStringLiteral("No se puede leer la copia de %1 en la cuenta: %2")
                                   .arg(folder, account.error);
            return;
        }
        const FolderComparison comparison =
            compareFolder(folder, local.files, account.files, setup.changedSince);
        ++result.folders;
        // Pending files do not count as checked: 120 local files with 5 pending add 115.
        result.filesChecked += static_cast<int>(local.files.size() - comparison.pending.size());
        result.differences.insert(result.differences.end(), comparison.differences.begin(),
                                  comparison.differences.end());
        for (const QString& path : comparison.pending)
            result.pending << localFilePath(folder, path);
        for (const ListedFile& file : comparison.sameSize)
            candidates.push_back({folder, places.accountFs, file});
        lines(QStringLiteral("%1: %2 archivos, %3 diferencias, %4 pendientes")
                  .arg(folder)
                  .arg(local.files.size())
                  .arg(comparison.differences.size())
                  .arg(comparison.pending.size()));
    }

    void compareSample() {
        // Filled in the order of candidates, so the indices in plan.whole and in
        // ComparedPart::file name elements of candidates too. candidates must not change from here
        // on.
        std::vector<SampleCandidate> sizes;
        std::int64_t total = 0;
        for (const SampledFile& candidate : candidates) {
            sizes.push_back({candidate.folder, candidate.file.path, candidate.file.size,
                             candidate.file.modified});
            total += candidate.file.size;
        }
        // plan.coverage is settled here, before anything has been compared, so it goes into the
        // result only at the end of this method, once it is known that nothing held the round.
        const SamplePlan plan =
            chooseSample(sizes, setup.sampleBound, setup.coverage, QDateTime::currentDateTime());
        tellSizeOnly(plan);
        std::int64_t sampleBytes = 0;
        for (const std::size_t index : plan.whole)
            sampleBytes += candidates[index].file.size;
        for (const ComparedPart& part : plan.parts)
            sampleBytes += part.length;
        const std::size_t sampleFiles = plan.whole.size() + plan.parts.size();
        if (sampleFiles > 0)
            lines(QStringLiteral("Comparando el contenido de %1 archivos (%2)")
                      .arg(sampleFiles)
                      .arg(formatBytes(sampleBytes)));
        compareWhole(plan.whole, sampleFiles);
        compareParts(plan.parts);
        // A round goes on only past what it compared: not past a folder it could not list nor
        // a file it could not read.
        if (!roundHeld && result.unverifiedFolders.isEmpty()) {
            result.coverage = plan.coverage;
            result.coverageTotal = total;
        }
    }

    void compareWhole(const std::vector<std::size_t>& whole, std::size_t sampleFiles) {
        if (whole.empty())
            return;
        // Made only readable by us (0700): the downloads are the user's files.
        QTemporaryDir scratch(setup.scratchParent +
                              QStringLiteral("/quorvane-verificacion-XXXXXX"));
        // Without a scratch folder no whole file can be compared, but compareParts still runs
        // afterwards, as it needs no download.
        if (!scratch.isValid()) {
            result.problems << QStringLiteral("No se puede crear una carpeta temporal en %1: %2")
                                   .arg(setup.scratchParent, scratch.errorString());
            roundHeld = true;
            return;
        }
        // fetchSample returns only when every copy job has ended, so no download is still being
        // written when the comparison starts. `scratch` must live until the loop below is done,
        // since its destructor deletes the folder.
        const std::vector<FetchedFolder> fetched = fetchSample(whole, scratch.path());
        QElapsedTimer sinceLine;
        sinceLine.start();
        std::size_t done = 0;
        for (const FetchedFolder& folder : fetched)
            for (const std::size_t index : folder.sampled) {
                compareFetched(candidates[index], folder);
                if (++done == whole.size() || sinceLine.elapsed() >= progressEveryMs) {
                    lines(QStringLiteral("Comparados %1 de %2 archivos (%3)")
                              .arg(done)
                              .arg(sampleFiles)
                              .arg(formatBytes(result.bytesCompared)));
                    sinceLine.restart();
                }
            }
    }

    // The parts of files larger than what was left of the sample, read from the account where
    // they lie.
    void compareParts(const std::vector<ComparedPart>& parts) {
        for (const ComparedPart& part : parts) {
            const SampledFile& sampled = candidates[part.file];
            const QString localPath = localFilePath(sampled.folder, sampled.file.path);
            ComparedFile local(localPath);
            // Checked before local.problem() is taken as a failure: for a link or a special file
            // that text is the reason of a difference, and must not hold the round.
            if (replacedSinceListed(local, sampled))
                continue;
            QString problem = local.problem();
            // Stays empty when the comparison could not be made; false is kept for bytes that were
            // read and differ.
            std::optional<bool> same;
            if (problem.isEmpty())
                same = samePartOnAccount({rclone, setup.daemonConfig, setup.bandwidthRate},
                                         accountFile(sampled), local, part.offset, part.length,
                                         &problem);
            if (!same) {
                result.problems << QStringLiteral("No se pudo comparar parte de %1: %2")
                                       .arg(localPath, problem);
                roundHeld = true;
                continue;
            }
            // Tested before the outcome is used: when the file is no longer the listed one,
            // differing bytes say nothing about its copy, so it is pending and neither counted nor
            // reported as different.
            if (changedSinceListed(local, sampled.file)) {
                result.pending << localPath;
                continue;
            }
            ++result.filesCompared;
            result.bytesCompared += part.length;
            result.comparedParts << QStringLiteral("%1 (%2 de %3, desde el byte %4)")
                                        .arg(localPath, formatBytes(part.length),
                                             formatBytes(sampled.file.size))
                                        .arg(part.offset);
            if (!*same)
                result.differences.push_back(
                    {sampled.folder, sampled.file.path, DifferenceKind::Content});
        }
    }

    // What this verification compares by size alone, and which of those files are larger than
    // the whole sample.
    void tellSizeOnly(const SamplePlan& plan) {
        // Marks by index what the plan compares, in whole or in part; the rest is judged by size
        // alone. With 10 candidates, 3 of them whole and a part of one other, sizeOnly grows by 6.
        std::vector<bool> sampled(candidates.size());
        for (const std::size_t index : plan.whole)
            sampled[index] = true;
        for (const ComparedPart& part : plan.parts)
            sampled[part.file] = true;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (sampled[i])
                continue;
            ++result.sizeOnly;
            if (candidates[i].file.size > setup.sampleBound)
                result.aboveBound << localFilePath(candidates[i].folder, candidates[i].file.path);
        }
    }

    // A link or a special file put in the file's place since it was listed: the copy holds no
    // such thing. Told as a difference.
    bool replacedSinceListed(const ComparedFile& local, const SampledFile& sampled) {
        // Other kinds return false, and the caller goes on to look at problem(). For these two
        // that text becomes the difference's reason, which compareFolder leaves empty.
        if (local.kind() != ComparedFile::Kind::Link && local.kind() != ComparedFile::Kind::Special)
            return false;
        result.differences.push_back(
            {sampled.folder, sampled.file.path, DifferenceKind::Content, local.problem()});
        return true;
    }

    static QString accountFile(const SampledFile& sampled) {
        // The separator is added only when it is not there yet: "r:a/" and "r:a" both give
        // "r:a/x.txt".
        return sampled.accountFs.endsWith(u'/') ? sampled.accountFs + sampled.file.path
                                                : sampled.accountFs + u'/' + sampled.file.path;
    }

    // The sampled files of one folder, fetched by one job into a scratch folder of their own.
    struct FetchedFolder {
        // Indices into candidates. Never empty, since a folder is added together with its first
        // file; fetchSample relies on that when it takes the front one.
        std::vector<std::size_t> sampled;
        QString scratch;
        JobEnd end;
    };

    // One job per folder, all at once, each naming its sampled files. A name with a line break
    // cannot be named in a list: it is said and left out.
    std::vector<FetchedFolder> fetchSample(const std::vector<std::size_t>& sample,
                                           const QString& scratch) {
        std::vector<FetchedFolder> folders;
        std::map<QString, std::size_t> folderOf; // account folder -> its place in `folders`
        QStringList bodies;
        std::vector<QStringList> names;
        for (const std::size_t index : sample) {
            const SampledFile& sampled = candidates[index];
            if (sampled.file.path.contains(QLatin1Char('\n')) ||
                sampled.file.path.contains(QLatin1Char('\r'))) {
                result.problems << QStringLiteral("No se puede comparar %1: su nombre tiene un "
                                                  "salto de línea")
                                       .arg(localFilePath(sampled.folder, sampled.file.path));
                continue;
            }
            // emplace leaves an existing entry alone, so place->second is the folder's index
            // whether it is new or not. The first account folder gets index 0 and the scratch
            // folder "/1", the next one index 1 and "/2". `folders` and `names` must grow
            // together, as they share the index.
            auto [place, added] = folderOf.emplace(sampled.accountFs, folders.size());
            if (added) {
                folders.push_back(
                    {{}, scratch + QStringLiteral("/%1").arg(folders.size() + 1), {}});
                names.emplace_back();
            }
            folders[place->second].sampled.push_back(index);
            names[place->second] << sampled.file.path;
        }
        std::vector<std::size_t> sent; // the folders whose job was sent, in the bodies' order
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const QString list = folders[i].scratch + QStringLiteral(".txt");
            QFile file(list);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(names[i].join(u'\n').toUtf8() + '\n') < 0) {
                // `end` keeps its success at false, so compareFetched finds no download and tells
                // this text for each sampled file of the folder, while the other folders go on.
                folders[i].end.error =
                    QStringLiteral("no se puede escribir %1: %2").arg(list, file.errorString());
                continue;
            }
            // A list of files admits no other rule beside it.
            const QString& accountFs = candidates[folders[i].sampled.front()].accountFs;
            // FilesFromRaw takes each line of the list as it stands, so a name that begins with
            // "#" or ends in a blank is still found.
            bodies << bodyText({{"srcFs", accountFs.toStdString()},
                                {"dstFs", folders[i].scratch.toStdString()},
                                {"_filter",
                                 {{"FilesFromRaw", Json::array({list.toStdString()})},
                                  {"ExcludeRule", Json::array()}}}});
            sent.push_back(i);
        }
        const std::vector<JobEnd> ends =
            runDaemonJobs(rclone, QStringLiteral("sync/copy"), bodies, pause);
        // `ends` follows the bodies, not the folders: when the list of folder 0 could not be
        // written, ends[0] belongs to folder 1, which is what sent[0] says.
        for (std::size_t i = 0; i < sent.size(); ++i)
            folders[sent[i]].end = ends[i];
        return folders;
    }

    void compareFetched(const SampledFile& sampled, const FetchedFolder& folder) {
        const QString localPath = localFilePath(sampled.folder, sampled.file.path);
        const QString downloaded = folder.scratch + u'/' + sampled.file.path;
        // Runs on every way out of this method, so the scratch folder shrinks as the comparison
        // goes on instead of holding the whole sample to the end.
        const auto removeDownload = qScopeGuard([&] { QFile::remove(downloaded); });
        // The file itself is looked for, not the job's success: one job covers all sampled files
        // of a folder, and it can fail over one file after fetching others.
        if (!QFile::exists(downloaded)) {
            result.problems << QStringLiteral("No se pudo descargar la copia de %1: %2")
                                   .arg(localPath, folder.end.success
                                                       ? QStringLiteral("no está en la cuenta")
                                                       : folder.end.error);
            roundHeld = true;
            return;
        }
        ComparedFile local(localPath);
        if (replacedSinceListed(local, sampled))
            return;
        ComparedFile copy(downloaded);
        if (copy.kind() != ComparedFile::Kind::Regular) {
            result.problems << QStringLiteral("No se puede leer la copia descargada de %1: %2")
                                   .arg(localPath, copy.problem());
            roundHeld = true;
            return;
        }
        QString problem = local.problem();
        std::optional<bool> same;
        // Skipped when the size already differs: `same` then stays empty without a problem, which
        // is read below as a change since the listing.
        if (problem.isEmpty() && local.size() == sampled.file.size)
            same = sameBytes(local, copy, sampled.file.size, &problem);
        // A file that cannot be read is told apart from one that changed: it holds the round, so
        // the coverage does not move past it, while a pending file does not.
        if (!problem.isEmpty()) {
            result.problems << QStringLiteral("No se puede leer %1: %2").arg(localPath, problem);
            roundHeld = true;
            return;
        }
        // Changed since it was listed, or while it was compared: the next run sends it.
        if (!same || changedSinceListed(local, sampled.file)) {
            result.pending << localPath;
            return;
        }
        ++result.filesCompared;
        result.bytesCompared += sampled.file.size;
        if (!*same)
            result.differences.push_back(
                {sampled.folder, sampled.file.path, DifferenceKind::Content});
    }

    const TRcloneRC& rclone;
    const VerificationSetup& setup;
    const LineSink& lines;
    const Pause& pause;
    VerificationResult result;
    std::vector<SampledFile> candidates;
    bool roundHeld = false; // a sampled file could not be compared
};

} // namespace

// run and verifyFolder both call this for the same folder and must get the same places: the
// account folder that was listed is the one the sample is then fetched from.
VerifiedFolder verifiedFolder(const QString& destinoremoto, const QString& folder) {
    return {daemonLocalPath(folder), remoteDestination(destinoremoto, folder)};
}

VerificationResult verifyBackup(const TRcloneRC& rclone, const VerificationSetup& setup,
                                const LineSink& lines, const Pause& pause) {
    // Used only when run throws: it returns its own result at the end, so after an error the
    // caller gets the flag and the message without what the folders had given until then.
    // Exceptions that are no AppError pass through.
    VerificationResult result;
    try {
        return Verification(rclone, setup, lines, pause).run();
    } catch (const AppError& error) {
        // The daemon stopped answering, or answered what is no reply of it.
        result.daemonUnavailable = dynamic_cast<const SocketError*>(&error) ||
                                   dynamic_cast<const ConnectionClosedError*>(&error);
        result.problems << (result.daemonUnavailable
                                ? QStringLiteral("El servicio de copias (rclone) no responde: ")
                                : QStringLiteral("La verificación no pudo terminar: ")) +
                               error.message();
    }
    return result;
}
