# Script mode (cmake -P): fails while a translation catalogue is out of date with the sources or
# holds an unfinished entry, naming every such entry.
#
#   -DLUPDATE=<lupdate>  -DSOURCES_LIST=<lupdate @file: the sources, and -I lines>
#   -DTS_FILES=<a.ts;b.ts>          the Qt catalogues
#   -DMSGMERGE=<msgmerge> -DMSGATTRIB=<msgattrib> -DTEMPLATE=<.pot> -DPO_FILES=<a.po;b.po>
#                                   the gettext catalogues (optional)
#   -DWORK=<folder for copies>
#
# A Qt catalogue is up to date when lupdate, run on a copy of it, would neither add an entry (a
# string new in the sources) nor mark one obsolete (a string gone from them); it is finished when
# no entry is unfinished, obsolete or empty. Moved strings (other line numbers) do not count. A
# gettext catalogue is checked the same way against the template: msgmerge's result may hold no
# untranslated, fuzzy or obsolete message.

cmake_minimum_required(VERSION 3.25)

# The unit separator between the parts of a key.
string(ASCII 31 US)

# The entries of a .ts file as "context<US>source<US>comment" keys, and those that are not
# finished, as text for people.
function(read_catalogue file keys_var unfinished_var obsolete_var)
    file(READ "${file}" text)
    # Semicolons and brackets would split or join list elements: put placeholders in their place.
    string(REPLACE ";" "<velmora-semicolon>" text "${text}")
    string(REPLACE "[" "<velmora-open>" text "${text}")
    string(REPLACE "]" "<velmora-close>" text "${text}")
    string(REPLACE "<message" ";<message" chunks "${text}")
    set(keys "")
    set(unfinished "")
    set(obsolete "")
    set(context "")
    foreach(chunk IN LISTS chunks)
        if(chunk MATCHES "^<message")
            string(FIND "${chunk}" "</message>" end)
            string(SUBSTRING "${chunk}" 0 ${end} message)
            string(SUBSTRING "${chunk}" ${end} -1 rest)
            set(source "")
            set(comment "")
            if(message MATCHES "<source>([^<]*)</source>")
                set(source "${CMAKE_MATCH_1}")
            endif()
            if(message MATCHES "<comment>([^<]*)</comment>")
                set(comment "${CMAKE_MATCH_1}")
            endif()
            set(label "${context}: \"${source}\"")
            if(NOT comment STREQUAL "")
                string(APPEND label " (${comment})")
            endif()
            if(message MATCHES "type=\"(vanished|obsolete)\"")
                list(APPEND obsolete "${label}")
            else()
                list(APPEND keys "${context}${US}${source}${US}${comment}")
                if(message MATCHES "type=\"unfinished\"" OR message MATCHES "<translation>[ \t\r\n]*</translation>"
                        OR message MATCHES "<numerusform>[ \t\r\n]*</numerusform>"
                        OR message MATCHES "<translation/>")
                    list(APPEND unfinished "${label}")
                endif()
            endif()
        else()
            set(rest "${chunk}")
        endif()
        # The context of the entries that follow: the last one named (a context may be empty).
        if(rest MATCHES ".*<name>([^<]*)</name>")
            set(context "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${keys_var} "${keys}" PARENT_SCOPE)
    set(${unfinished_var} "${unfinished}" PARENT_SCOPE)
    set(${obsolete_var} "${obsolete}" PARENT_SCOPE)
endfunction()

# "context<US>source<US>comment" → the label read_catalogue gives.
function(key_label key out_var)
    string(REPLACE "${US}" ";" parts "${key}")
    list(GET parts 0 context)
    list(GET parts 1 source)
    list(GET parts 2 comment)
    set(label "${context}: \"${source}\"")
    if(NOT comment STREQUAL "")
        string(APPEND label " (${comment})")
    endif()
    set(${out_var} "${label}" PARENT_SCOPE)
endfunction()

# Adds "<file>: <what> (N): a, b, …" to the report when `entries` is not empty.
set(report "")
function(report_entries file what entries)
    list(LENGTH entries count)
    if(count EQUAL 0)
        return()
    endif()
    set(shown ${entries})
    if(count GREATER 12)
        list(SUBLIST entries 0 12 shown)
        list(APPEND shown "…")
    endif()
    list(JOIN shown "\n    " lines)
    string(REPLACE "<velmora-semicolon>" ";" lines "${lines}")
    string(REPLACE "<velmora-open>" "[" lines "${lines}")
    string(REPLACE "<velmora-close>" "]" lines "${lines}")
    get_filename_component(name "${file}" NAME)
    set(report "${report}${name}: ${count} ${what}:\n    ${lines}\n" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

foreach(ts IN LISTS TS_FILES)
    get_filename_component(name "${ts}" NAME)
    if(NOT EXISTS "${ts}")
        set(report "${report}${name}: missing (build update_translations to make it)\n")
        continue()
    endif()
    set(copy "${WORK}/${name}")
    file(COPY_FILE "${ts}" "${copy}")
    execute_process(COMMAND "${LUPDATE}" -silent "@${SOURCES_LIST}" -ts "${copy}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lupdate failed on ${name}:\n${output}")
    endif()

    read_catalogue("${ts}" stored unfinished obsolete)
    read_catalogue("${copy}" current ignored ignored)
    set(added ${current})
    if(stored)
        list(REMOVE_ITEM added ${stored})
    endif()
    set(gone ${stored})
    if(current)
        list(REMOVE_ITEM gone ${current})
    endif()
    set(added_labels "")
    foreach(key IN LISTS added)
        key_label("${key}" label)
        list(APPEND added_labels "${label}")
    endforeach()
    set(gone_labels "")
    foreach(key IN LISTS gone)
        key_label("${key}" label)
        list(APPEND gone_labels "${label}")
    endforeach()
    report_entries("${ts}" "new in the sources, missing here" "${added_labels}")
    report_entries("${ts}" "no longer in the sources" "${gone_labels}")
    report_entries("${ts}" "unfinished" "${unfinished}")
    report_entries("${ts}" "obsolete" "${obsolete}")
endforeach()

# The msgids of a .po file's messages that msgattrib selects with `options` (the header aside).
function(po_messages file out_var)
    execute_process(COMMAND "${MSGATTRIB}" --no-wrap ${ARGN} "${file}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "msgattrib failed on ${file}:\n${errors}")
    endif()
    string(REPLACE ";" "<velmora-semicolon>" output "${output}")
    string(REPLACE "[" "<velmora-open>" output "${output}")
    string(REPLACE "]" "<velmora-close>" output "${output}")
    string(REGEX MATCHALL "(#~ )?msgid \"[^\n]*\"" ids "${output}")
    set(messages "")
    foreach(id IN LISTS ids)
        string(REGEX REPLACE "^(#~ )?msgid " "" id "${id}")
        if(NOT id STREQUAL "\"\"")
            list(APPEND messages "${id}")
        endif()
    endforeach()
    set(${out_var} "${messages}" PARENT_SCOPE)
endfunction()

foreach(po IN LISTS PO_FILES)
    get_filename_component(name "${po}" NAME)
    if(NOT EXISTS "${po}")
        set(report "${report}${name}: missing (build update_translations to make it)\n")
        continue()
    endif()
    set(merged "${WORK}/${name}")
    execute_process(COMMAND "${MSGMERGE}" --quiet --no-wrap -o "${merged}" "${po}" "${TEMPLATE}"
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "msgmerge failed on ${name}:\n${errors}")
    endif()
    po_messages("${merged}" untranslated --untranslated --no-obsolete)
    po_messages("${merged}" fuzzy --only-fuzzy --no-obsolete)
    po_messages("${merged}" obsolete --only-obsolete)
    report_entries("${po}" "untranslated" "${untranslated}")
    report_entries("${po}" "fuzzy (to check, then unmark)" "${fuzzy}")
    report_entries("${po}" "no longer in the sources" "${obsolete}")
endforeach()

if(NOT report STREQUAL "")
    message(FATAL_ERROR "The translations are not complete:\n${report}"
        "Build the target update_translations, finish the entries (Qt Linguist for .ts, any .po "
        "editor for .po) and commit the catalogues.")
endif()
list(LENGTH TS_FILES ts_count)
list(LENGTH PO_FILES po_count)
message(STATUS "${ts_count} Qt and ${po_count} gettext catalogue(s) are complete and up to date")
