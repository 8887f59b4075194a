# Script mode (cmake -P): the gettext catalogues of the desktop entry and the AppStream file.
#
#   -DMODE=template  -DXGETTEXT=… -DMSGCAT=… -DSOURCE_DIR=<repository> -DITS=<metainfo.its> -DOUTPUT=<.pot>
#                    -DBUGS_ADDRESS=<where to report a fault in a text>
#                    -DDESKTOP_ENTRY=<.desktop.in> -DMETAINFO=<.metainfo.xml.in>  (relative to SOURCE_DIR)
#       extracts the translatable texts: the desktop entry's GenericName, Comment and Keywords (Name
#       is the brand, never translated), and the AppStream file's (summary, description, captions;
#       its rules skip what says translate="no"). Comments starting "Translators:" go along.
#   -DMODE=update    -DMSGMERGE=… -DMSGINIT=… -DTEMPLATE=<.pot> -DFOLDER=<translations> -DLANGUAGES=<de;fr;…>
#       brings FOLDER/<language>.po up to date with the template, making the missing ones.

cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "template")
    get_filename_component(folder "${OUTPUT}" DIRECTORY)
    set(common --from-code=UTF-8 --add-comments=Translators: --package-name=Velmora
        "--copyright-holder=The Velmora developers" "--msgid-bugs-address=${BUGS_ADDRESS}" --no-wrap --sort-by-file)
    execute_process(
        COMMAND "${XGETTEXT}" ${common} --language=Desktop -k --keyword=GenericName --keyword=Comment
                --keyword=Keywords -o "${folder}/desktop-entry.pot" "${DESKTOP_ENTRY}"
        WORKING_DIRECTORY "${SOURCE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
        COMMAND "${XGETTEXT}" ${common} "--its=${ITS}" -o "${folder}/metainfo.pot" "${METAINFO}"
        WORKING_DIRECTORY "${SOURCE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
        COMMAND "${MSGCAT}" --no-wrap -o "${OUTPUT}.new" "${folder}/desktop-entry.pot" "${folder}/metainfo.pot"
        COMMAND_ERROR_IS_FATAL ANY)
    # Without the time it was made, so an update leaves the catalogues alone when no text changed.
    file(READ "${OUTPUT}.new" text)
    string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
    file(WRITE "${OUTPUT}" "${text}")
    file(REMOVE "${OUTPUT}.new")
elseif(MODE STREQUAL "update")
    foreach(language IN LISTS LANGUAGES)
        set(po "${FOLDER}/${language}.po")
        if(EXISTS "${po}")
            execute_process(COMMAND "${MSGMERGE}" --quiet --update --backup=none --no-wrap "${po}" "${TEMPLATE}"
                COMMAND_ERROR_IS_FATAL ANY)
        else()
            execute_process(COMMAND "${MSGINIT}" --no-translator --no-wrap "--locale=${language}.UTF-8"
                    -i "${TEMPLATE}" -o "${po}"
                COMMAND_ERROR_IS_FATAL ANY)
            message(STATUS "Made ${po}")
        endif()
    endforeach()
else()
    message(FATAL_ERROR "MODE must be template or update")
endif()
