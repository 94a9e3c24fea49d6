/*
 * Renders every character's sprites on a thread pool and writes them, with the shared catalogues,
 * into one folder per character, then optionally builds one contact sheet per character.
 * writeBundle builds the plan and both JSON documents once. For each look it clears the folder,
 * writes the catalogues and queues one Job per sprite. The jobs fill each character's SheetCell
 * list through raw pointers, so neither those lists nor the job list may be resized once the pool
 * starts. Problems gathers error strings from every stage under a mutex, and writeBundle returns
 * them.
 */
#include "Bundle.h"

#include "Catalogue.h"
#include "ContactSheet.h"
#include "Figure.h"
#include "Look.h"
#include "Plan.h"
#include "persona/MascotCharacter.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMutex>
#include <QThreadPool>

namespace kiroa::spritegen {

namespace {

// One sprite to render. Every pointer points into writeBundle's locals, which stay alive until
// waitForDone returns.
struct Job {
    const Look* look;
    const SpriteSpec* sprite;
    QString path;
    SheetCell* cell;  // null when no contact sheet is wanted
};

// Collects problems from the worker threads.
class Problems final {
public:
    // The lock lets several pool threads report at the same time.
    void add(const QString& problem) {
        const QMutexLocker lock(&mutex_);
        list_.append(problem);
    }
    QStringList list() const {
        const QMutexLocker lock(&mutex_);
        return list_;
    }

private:
    mutable QMutex mutex_;
    QStringList list_;
};

// True only if the file opened, every byte was written and the flush succeeded; Truncate drops any
// older, longer content.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// An empty frame gives "state id"; otherwise the label is "state id frame".
QString labelOf(const SpriteSpec& sprite) {
    if (sprite.frame.isEmpty())
        return QStringLiteral("%1 %2").arg(sprite.state).arg(sprite.id);
    return QStringLiteral("%1 %2 %3").arg(sprite.state).arg(sprite.id).arg(sprite.frame);
}

void runJob(const Job& job, Problems& problems) {
    const QImage image = renderSprite(*job.look, job.sprite->pose);
    QImageWriter writer(job.path, "png");
    // zlib level 2: a tenth of the raw size at nearly the speed of no compression.
    writer.setQuality(80);
    // A failed write is recorded, but the cell is still filled, so the sheet shows the sprite
    // anyway.
    if (!writer.write(image))
        problems.add(job.path + QStringLiteral(": ") + writer.errorString());
    if (job.cell == nullptr)
        return;
    job.cell->label = labelOf(*job.sprite);
    // Only sprites without a frame count as base poses, and only those get the larger preview.
    job.cell->basePose = job.sprite->frame.isEmpty();
    job.cell->thumbnail = image.scaledToHeight(kThumbnailHeight, Qt::SmoothTransformation);
    if (job.cell->basePose)
        job.cell->preview = image.scaledToHeight(kPreviewHeight, Qt::SmoothTransformation);
}

// Creates the character's folder without sprites left over from an earlier plan.
bool prepareFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    // Removes only files matching sprite_*.png, so the catalogues and other files stay; a failed
    // removal is not reported.
    for (const QString& stale : dir.entryList({QStringLiteral("sprite_*.png")}, QDir::Files))
        dir.remove(stale);
    return true;
}

}  // namespace

QStringList writeBundle(const QString& root, const QString& sheetsFolder) {
    const QList<Look> looks = allLooks();
    const Plan plan = buildPlan();
    const QByteArray catalog = catalogJson(plan);
    const QByteArray expressions = expressionsJson(plan);
    const bool sheets = !sheetsFolder.isEmpty();
    Problems problems;

    QList<Job> jobs;
    QList<QList<SheetCell>> cells(looks.size());
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const Look& look = looks[i];
        const MascotCharacter& character = MascotCharacter::find(look.id);
        const QString folder = root + u'/' + character.spriteSubdir;
        const bool isDefault = character.id == MascotCharacter::defaultCharacter().id;
        // The default character's expressions.json goes in the root and every other one beside its
        // sprites, while catalog.json always goes in the character's folder.
        const QString expressionsFolder = isDefault ? root : folder;
        if (!prepareFolder(folder)) {
            problems.add(folder + QStringLiteral(": cannot create the folder"));
            // Skipping leaves this character's cell list empty, so its contact sheet, if wanted,
            // shows no sprites.
            continue;
        }
        if (!writeFile(folder + QStringLiteral("/catalog.json"), catalog) ||
            !writeFile(expressionsFolder + QStringLiteral("/expressions.json"), expressions))
            problems.add(folder + QStringLiteral(": cannot write the catalogues"));
        // Sized before any pointer into it is taken; the outer list was sized up front and never
        // grows, so these addresses stay fixed.
        cells[i].resize(plan.sprites.size());
        for (qsizetype s = 0; s < plan.sprites.size(); ++s) {
            jobs.append({&look, &plan.sprites[s],
                         folder + u'/' + spriteFileName(plan.sprites[s].id),
                         sheets ? &cells[i][s] : nullptr});
        }
    }

    QThreadPool pool;
    for (const Job& job : jobs)
        pool.start([&job, &problems] { runJob(job, problems); });
    // Must finish before the cells are read and before the locals behind each Job go out of scope.
    pool.waitForDone();

    if (sheets) {
        if (!QDir().mkpath(sheetsFolder))
            problems.add(sheetsFolder + QStringLiteral(": cannot create"));
        for (qsizetype i = 0; i < looks.size(); ++i) {
            const QString path = sheetsFolder + u'/' + looks[i].id + QStringLiteral(".png");
            const QImage sheet = contactSheet(
                QStringLiteral("%1 — %2 sprites; base poses at 200 px on light and dark")
                    .arg(looks[i].id)
                    .arg(plan.sprites.size()),
                cells[i]);
            if (!sheet.save(path, "png"))
                problems.add(path + QStringLiteral(": cannot write"));
        }
    }
    return problems.list();
}

}  // namespace kiroa::spritegen
