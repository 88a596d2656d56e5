<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr">
<context>
    <name>glypher::shell</name>
    <message>
        <source>Pas d&apos;écran X11 : injection impossible, collez le texte (Ctrl+V).</source>
        <translation>No X11 display: cannot inject, paste the text (Ctrl+V).</translation>
    </message>
    <message>
        <source>Le serveur X refuse les frappes simulées : collez le texte (Ctrl+V).</source>
        <translation>The X server refuses simulated keystrokes: paste the text (Ctrl+V).</translation>
    </message>
    <message>
        <source>Le serveur X n&apos;a pas de clavier XKB : collez le texte (Ctrl+V).</source>
        <translation>The X server has no XKB keyboard: paste the text (Ctrl+V).</translation>
    </message>
    <message>
        <source>Injection impossible sur ce bureau Wayland : le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>Cannot inject on this Wayland desktop: the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>Une touche Maj, Ctrl ou Alt reste enfoncée : rien n&apos;a été tapé.</source>
        <translation>A Shift, Ctrl or Alt key is held down: nothing was typed.</translation>
    </message>
    <message>
        <source>Le clavier n&apos;a pas pu être lu : rien n&apos;a été tapé.</source>
        <translation>The keyboard could not be read: nothing was typed.</translation>
    </message>
    <message>
        <source>Le clavier n&apos;a pas pu être adapté : le texte est incomplet.</source>
        <translation>The keyboard could not be adapted: the text is incomplete.</translation>
    </message>
    <message>
        <source>Le clavier n&apos;a pas pu être remis comme avant.</source>
        <translation>The keyboard could not be put back as it was.</translation>
    </message>
    <message>
        <source>Frappe interrompue : le texte est incomplet.</source>
        <translation>Typing interrupted: the text is incomplete.</translation>
    </message>
    <message>
        <source>La fenêtre active a changé : frappe arrêtée après %1 caractères sur %2, sans Entrée.</source>
        <translation>The active window changed: typing stopped after %1 characters of %2, without Enter.</translation>
    </message>
    <message>
        <source>Le clavier a changé pendant la frappe : arrêt après %1 caractères sur %2, sans Entrée.</source>
        <translation>The keyboard changed while typing: stopped after %1 characters of %2, without Enter.</translation>
    </message>
    <message>
        <source>Un autre programme tape encore au clavier : rien n&apos;a été tapé.</source>
        <translation>Another program is still typing on the keyboard: nothing was typed.</translation>
    </message>
    <message>
        <source>Ce bureau ne prête pas son clavier (aucun portail de bureau à distance) : rien n&apos;a été tapé, le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>This desktop does not lend its keyboard (no remote desktop portal): nothing was typed, the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>Vous avez refusé que glypher utilise le clavier : rien n&apos;a été tapé, le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>You refused to let glypher use the keyboard: nothing was typed, the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>Le bureau n&apos;a pas prêté son clavier jusqu&apos;au bout : frappe arrêtée après %1 caractères sur %2, sans Entrée ; le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>The desktop did not lend its keyboard to the end: typing stopped after %1 characters of %2, without Enter; the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>La fenêtre active n&apos;a pas pris le texte collé : frappe arrêtée après %1 caractères sur %2, sans Entrée ; le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>The active window did not take the pasted text: typing stopped after %1 characters of %2, without Enter; the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>Le bureau vous a demandé l&apos;accès au clavier sans réponse de votre part : rien n&apos;a été tapé, le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>The desktop asked you for access to the keyboard and got no answer: nothing was typed, the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>glypher : aucun écran X11 ni Wayland accessible (DISPLAY, WAYLAND_DISPLAY), lancez-le depuis une session graphique.</source>
        <translation>glypher: no X11 display or Wayland compositor can be reached (DISPLAY, WAYLAND_DISPLAY), start it from a graphical session.</translation>
    </message>
    <message>
        <source>glypher : cette session Wayland n&apos;a pas de XWayland, et Qt n&apos;y a pas accès sans le paquet qt6-wayland.</source>
        <translation>glypher: this Wayland session has no XWayland, and Qt cannot reach it without the qt6-wayland package.</translation>
    </message>
    <message>
        <source>Décore un message d&apos;une ligne pour le chat : smileys, vagues, codes de dessin, casse au hasard ou lettres en symboles. Le résultat va dans le presse-papiers, et « Injecter » le tape dans la fenêtre de chat.</source>
        <translation>Dresses up a one-line message for the chat: smileys, waves, drawing codes, random case or letters as symbols. The result goes to the clipboard, and “Inject” types it into the chat window.</translation>
    </message>
    <message>
        <source>glypher : argument inattendu : %1 (glypher --help donne les options).</source>
        <translation>glypher: unexpected argument: %1 (glypher --help lists the options).</translation>
    </message>
    <message>
        <source>Ce texte a des caractères qui ne peuvent pas être tapés : rien n&apos;a été tapé, pas même Entrée ; le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>This text has characters that cannot be typed: nothing was typed, not even Enter; the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
    <message>
        <source>Texte trop long pour cette case : %1 caractères au plus, rien n&apos;a été ajouté.</source>
        <translation>Text too long for this box: %1 characters at most, nothing was added.</translation>
    </message>
    <message>
        <source>La fenêtre active appartient à un programme lancé en administrateur, que Windows protège des frappes simulées : frappe arrêtée après %1 caractères sur %2, sans Entrée ; le résultat est dans le presse-papiers, collez-le avec Ctrl+V.</source>
        <translation>The active window belongs to a program run as administrator, which Windows shields from simulated keys: typing stopped after %1 of %2 characters, without Enter; the result is on the clipboard, paste it with Ctrl+V.</translation>
    </message>
</context>
<context>
    <name>glypher::shell::InjectionFlow</name>
    <message>
        <source>Rien n&apos;a été tapé : aucune autre fenêtre n&apos;a reçu le clavier.</source>
        <translation>Nothing was typed: no other window received the keyboard.</translation>
    </message>
</context>
<context>
    <name>glypher::shell::MainWindow</name>
    <message>
        <source>Ajouter smileys</source>
        <translation>Add smileys</translation>
    </message>
    <message>
        <source>Ajouter vagues</source>
        <translation>Add waves</translation>
    </message>
    <message>
        <source>Ajouter dessins</source>
        <translation>Add drawings</translation>
    </message>
    <message>
        <source>Sous CWC</source>
        <translation>For CWC</translation>
    </message>
    <message>
        <source>Visitez notre site</source>
        <translation>Visit our site</translation>
    </message>
    <message>
        <source>Injecter</source>
        <translation>Inject</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Le message à décorer. Un double-clic l&apos;efface.</source>
        <translation>The message to decorate. A double click clears it.</translation>
    </message>
    <message>
        <source>Résultat</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Le message décoré, déjà copié dans le presse-papiers. Un double-clic l&apos;efface.</source>
        <translation>The decorated message, already copied to the clipboard. A double click clears it.</translation>
    </message>
    <message>
        <source>Encadre le message d&apos;un smiley tiré au hasard.</source>
        <translation>Puts a randomly drawn smiley on both sides of the message.</translation>
    </message>
    <message>
        <source>Réutiliser le résultat</source>
        <translation>Reuse the result</translation>
    </message>
    <message>
        <source>Recopie le résultat dans le message, pour ajouter une autre décoration.</source>
        <translation>Copies the result back into the message, to add another decoration.</translation>
    </message>
    <message>
        <source>Encadre le message d&apos;une vague et de son reflet.</source>
        <translation>Puts a wave and its mirror image on both sides of the message.</translation>
    </message>
    <message>
        <source>Encadre le message d&apos;un code de dessin pour le chat.</source>
        <translation>Puts a chat drawing code on both sides of the message.</translation>
    </message>
    <message>
        <source>Casse au hasard</source>
        <translation>Random case</translation>
    </message>
    <message>
        <source>Met chaque lettre du message en majuscule ou en minuscule, au hasard.</source>
        <translation>Puts each letter of the message in upper or lower case, at random.</translation>
    </message>
    <message>
        <source>Lettres en symboles</source>
        <translation>Letters as symbols</translation>
    </message>
    <message>
        <source>Remplace chaque lettre du message par un symbole qui lui ressemble.</source>
        <translation>Replaces each letter of the message with a symbol that looks like it.</translation>
    </message>
    <message>
        <source>Ornement de gauche</source>
        <translation>Left ornament</translation>
    </message>
    <message>
        <source>Placé avant le message ; une vague connue met son reflet à droite.</source>
        <translation>Put before the message; a known wave puts its mirror image on the right.</translation>
    </message>
    <message>
        <source>Ornement de droite</source>
        <translation>Right ornament</translation>
    </message>
    <message>
        <source>Placé après le message.</source>
        <translation>Put after the message.</translation>
    </message>
    <message>
        <source>Choisit les codes de dessin du logiciel de chat CWC.</source>
        <translation>Chooses the drawing codes of the CWC chat program.</translation>
    </message>
    <message>
        <source>Réduit la fenêtre et tape le résultat dans la fenêtre de chat, suivi d&apos;Entrée.</source>
        <translation>Minimises the window and types the result into the chat window, followed by Enter.</translation>
    </message>
    <message>
        <source>Nombre de passes</source>
        <translation>Number of passes</translation>
    </message>
    <message>
        <source>Combien de fois Injecter tape le résultat.</source>
        <translation>How many times Inject types the result.</translation>
    </message>
    <message>
        <source>Site des auteurs</source>
        <translation>The makers&apos; site</translation>
    </message>
    <message>
        <source>Ouvre le site des auteurs dans le navigateur.</source>
        <translation>Opens the makers&apos; web site in the browser.</translation>
    </message>
    <message>
        <source>Avis</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>Ce qui n&apos;a pas marché, en une phrase. Un clic le ferme.</source>
        <translation>What did not work, in one sentence. A click closes it.</translation>
    </message>
    <message>
        <source>Le presse-papiers n&apos;a pas accepté le texte.</source>
        <translation>The clipboard did not accept the text.</translation>
    </message>
    <message>
        <source>Résultat très long : collez-le avant de fermer, il ne restera pas dans le presse-papiers après.</source>
        <translation>Very long result: paste it before closing, it will not stay on the clipboard afterwards.</translation>
    </message>
    <message>
        <source>Message trop long (%1 caractères) : %2 au plus.</source>
        <translation>Message too long (%1 characters): %2 at most.</translation>
    </message>
    <message>
        <source>Le navigateur n&apos;a pas pu être lancé.</source>
        <translation>The browser could not be started.</translation>
    </message>
</context>
<context>
    <name>glypher::shell::SplashWindow</name>
    <message>
        <source>Gl¥Ph€R démarre</source>
        <translation>Gl¥Ph€R is starting</translation>
    </message>
    <message>
        <source>Image d&apos;accueil : le nom Gl¥Ph€R en lettres d&apos;or sur un fond de nuit violet, une vague de chat au-dessus, deux poissons et « smileys · vagues · dessins » au-dessous.</source>
        <translation>Welcome picture: the name Gl¥Ph€R in gold letters on a purple night background, a chat wave above it, two fish and “smileys · vagues · dessins” below it.</translation>
    </message>
</context>
</TS>
