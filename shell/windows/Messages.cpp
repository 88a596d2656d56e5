/*
 * Turns problem values, a length limit and a command-line word into French sentences. Each
 * function is stateless and passes its source text through Tr when called, so a translation
 * installed in the application applies from the next call on. An empty string means there is
 * nothing to tell. The two DescribeTyping overloads are linked: a report of a desktop that cannot
 * type is converted to an availability and worded by the first overload, so one condition reads
 * the same whether it is found before typing or during it.
 */
#include "windows/Messages.hpp"

#include <QCoreApplication>
#include <QLocale>

namespace glypher::shell {

namespace {

// The namespace is the texts' context, as lupdate names it (it reads Tr as tr,
// scripts/update-translations.sh).
QString Tr(const char* text) { return QCoreApplication::translate("glypher::shell", text); }

} // namespace

QString DescribeTyping(TypingAvailability availability)
{
    // No default label, so a compiler that warns about unhandled enumerators can point here when
    // TypingAvailability gains one.
    switch (availability) {
    case TypingAvailability::Available:
        return {};
    case TypingAvailability::NoDisplay:
        return Tr("Pas d'écran X11 : injection impossible, collez le texte (Ctrl+V).");
    case TypingAvailability::NoSyntheticKeys:
        return Tr("Le serveur X refuse les frappes simulées : collez le texte (Ctrl+V).");
    case TypingAvailability::NoKeyboardExtension:
        return Tr("Le serveur X n'a pas de clavier XKB : collez le texte (Ctrl+V).");
    case TypingAvailability::UnsupportedSession:
        return Tr("Injection impossible sur ce bureau Wayland : le résultat est dans le presse-papiers, collez-le avec Ctrl+V.");
    case TypingAvailability::NoRemoteDesktop:
        // The compiler joins adjacent literals before Tr sees them, so the lookup key is the whole
        // sentence. The split may move freely, but changing one character loses the existing
        // translation.
        return Tr("Ce bureau ne prête pas son clavier (aucun portail de bureau à distance) : rien n'a été tapé, le "
                  "résultat est dans le presse-papiers, collez-le avec Ctrl+V.");
    case TypingAvailability::ConsentRefused:
        return Tr("Vous avez refusé que glypher utilise le clavier : rien n'a été tapé, le résultat est dans le "
                  "presse-papiers, collez-le avec Ctrl+V.");
    }
    // Reached only by a value that matches no case; without it the function would run off its end,
    // which is undefined behaviour.
    return {};
}

QString DescribeTyping(const TypingReport& report)
{
    // Plain digits, without grouping. Both counts go into one arg call, so %1 is always the typed
    // count and %2 the queued one, even where a translation swaps their places.
    const QString typed = QString::number(report.typedCharacters);
    const QString queued = QString::number(report.queuedCharacters);
    switch (report.problem) {
    case TypingEnd::Completed:
        return {};
    // A run that found the desktop unable to type says so as the desktop would.
    case TypingEnd::NoDisplay:
    case TypingEnd::NoRemoteDesktop:
    case TypingEnd::ConsentRefused:
        return DescribeTyping(AvailabilityAfter(report.problem));
    // Sentences that say nothing was typed carry no counts, so they read the same for a report
    // built from a bare TypingEnd, whose counts are 0.
    case TypingEnd::ModifierHeld:
        return Tr("Une touche Maj, Ctrl ou Alt reste enfoncée : rien n'a été tapé.");
    case TypingEnd::KeymapUnreadable:
        return Tr("Le clavier n'a pas pu être lu : rien n'a été tapé.");
    case TypingEnd::NoKeyForCharacter:
        return Tr("Ce texte a des caractères qui ne peuvent pas être tapés : rien n'a été tapé, pas même Entrée ; le "
                  "résultat est dans le presse-papiers, collez-le avec Ctrl+V.");
    case TypingEnd::KeymapNotAdapted:
        return Tr("Le clavier n'a pas pu être adapté : le texte est incomplet.");
    case TypingEnd::KeymapNotRestored:
        return Tr("Le clavier n'a pas pu être remis comme avant.");
    case TypingEnd::Interrupted:
        return Tr("Frappe interrompue : le texte est incomplet.");
    case TypingEnd::FocusMoved:
        // With 12 characters typed out of 40 this reads "après 12 caractères sur 40".
        return Tr("La fenêtre active a changé : frappe arrêtée après %1 caractères sur %2, sans Entrée.").arg(typed, queued);
    case TypingEnd::KeymapChangedMeanwhile:
        return Tr("Le clavier a changé pendant la frappe : arrêt après %1 caractères sur %2, sans Entrée.").arg(typed, queued);
    case TypingEnd::TurnNotGiven:
        return Tr("Un autre programme tape encore au clavier : rien n'a été tapé.");
    case TypingEnd::RemoteDesktopFailed:
        return Tr("Le bureau n'a pas prêté son clavier jusqu'au bout : frappe arrêtée après %1 caractères sur %2, sans "
                  "Entrée ; le résultat est dans le presse-papiers, collez-le avec Ctrl+V.")
            .arg(typed, queued);
    case TypingEnd::PasteNotTaken:
        return Tr("La fenêtre active n'a pas pris le texte collé : frappe arrêtée après %1 caractères sur %2, sans "
                  "Entrée ; le résultat est dans le presse-papiers, collez-le avec Ctrl+V.")
            .arg(typed, queued);
    case TypingEnd::ConsentUnanswered:
        return Tr("Le bureau vous a demandé l'accès au clavier sans réponse de votre part : rien n'a été tapé, le "
                  "résultat est dans le presse-papiers, collez-le avec Ctrl+V.");
    case TypingEnd::ElevatedWindow:
        return Tr("La fenêtre active appartient à un programme lancé en administrateur, que Windows protège des "
                  "frappes simulées : frappe arrêtée après %1 caractères sur %2, sans Entrée ; le résultat est dans "
                  "le presse-papiers, collez-le avec Ctrl+V.")
            .arg(typed, queued);
    }
    return {};
}

QString DescribeTooLongForBox(int maxLength)
{
    // The French locale is named outright, so the digits are grouped the French way whatever the
    // system's locale.
    return Tr("Texte trop long pour cette case : %1 caractères au plus, rien n'a été ajouté.")
        .arg(QLocale(QLocale::French).toString(maxLength));
}

QString DescribeDesktop(DesktopProblem problem)
{
    switch (problem) {
    case DesktopProblem::NoProblem:
        return {};
    case DesktopProblem::NoDisplay:
        return Tr("glypher : aucun écran X11 ni Wayland accessible (DISPLAY, WAYLAND_DISPLAY), lancez-le depuis une "
                  "session graphique.");
    case DesktopProblem::NoWaylandPlugin:
        return Tr("glypher : cette session Wayland n'a pas de XWayland, et Qt n'y a pas accès sans le paquet qt6-wayland.");
    }
    return {};
}

QString DescribeProgram()
{
    return Tr("Décore un message d'une ligne pour le chat : smileys, vagues, codes de dessin, casse au hasard ou "
              "lettres en symboles. Le résultat va dans le presse-papiers, et « Injecter » le tape dans la fenêtre "
              "de chat.");
}

QString DescribeUnexpectedArgument(const QString& argument)
{
    // The argument is inserted by a single arg call and not scanned again, so a word that itself
    // holds %1 is shown as typed.
    return Tr("glypher : argument inattendu : %1 (glypher --help donne les options).").arg(argument);
}

} // namespace glypher::shell
