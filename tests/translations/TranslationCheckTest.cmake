# Script mode (cmake -P): the translation check (cmake/VelmoraTranslationCheck.cmake) on the
# fixture's sources and catalogues, complete and spoiled one way at a time. Each case must pass, or
# fail naming what is wrong.
#
#   -DCHECK=<VelmoraTranslationCheck.cmake> -DLUPDATE=… -DMSGMERGE=… -DMSGATTRIB=…
#   -DFIXTURE=<tests/translations/fixture> -DWORK=<scratch folder>

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/sources.lst" "${FIXTURE}/Greeting.qml\n${FIXTURE}/Farewell.cpp\n")
file(READ "${FIXTURE}/complete_ru.ts" complete_ts)
file(READ "${FIXTURE}/complete_ru.po" complete_po)

set(failures 0)
# expect(<case> <.ts text> <.po text> <"" to pass, else a regular expression the report matches>)
function(expect name ts po expectation)
    set(folder "${WORK}/case")
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    file(WRITE "${folder}/velmora_ru.ts" "${ts}")
    file(WRITE "${folder}/ru.po" "${po}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DLUPDATE=${LUPDATE}" "-DSOURCES_LIST=${WORK}/sources.lst"
                "-DTS_FILES=${folder}/velmora_ru.ts" "-DMSGMERGE=${MSGMERGE}" "-DMSGATTRIB=${MSGATTRIB}"
                "-DTEMPLATE=${FIXTURE}/template.pot" "-DPO_FILES=${folder}/ru.po" "-DWORK=${folder}/work"
                -P "${CHECK}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # The report's lines are wrapped by message(); unwrap them for matching.
    string(REGEX REPLACE "\n +" " " flat "${output}")
    if(expectation STREQUAL "")
        if(status EQUAL 0)
            message(STATUS "ok: ${name}")
            return()
        endif()
        message("FAIL: ${name}: the check failed:\n${output}")
    elseif(status EQUAL 0)
        message("FAIL: ${name}: the check passed")
    elseif(NOT flat MATCHES "${expectation}")
        message("FAIL: ${name}: the report does not match \"${expectation}\":\n${output}")
    else()
        message(STATUS "ok: ${name}")
        return()
    endif()
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
endfunction()

expect("complete catalogues pass, whatever their line numbers" "${complete_ts}" "${complete_po}" "")

string(REPLACE "<source>Hello</source>" "<source>Hi</source>" ts "${complete_ts}")
expect("a string changed in the sources"
    "${ts}" "${complete_po}" "velmora_ru.ts: 1 new in the sources.*Greeting: \"Hello\".*1 no longer in the sources.*Greeting: \"Hi\"")

string(REGEX REPLACE "<message>[^<]*<location filename=\"Farewell.cpp\"[^/]*/>[^<]*<source>Goodbye</source>[^<]*<translation>[^<]*</translation>[^<]*</message>"
    "" ts "${complete_ts}")
expect("a string new in the sources" "${ts}" "${complete_po}" "1 new in the sources.*Farewell: \"Goodbye\"")

string(REPLACE "<comment>a folder</comment>" "<comment>a file</comment>" ts "${complete_ts}")
expect("the disambiguation is part of the string"
    "${ts}" "${complete_po}" "new in the sources.*\"Open\" \\(a folder\\).*no longer in the sources.*\"Open\" \\(a file\\)")

string(REPLACE "<translation>Открыть</translation>" "<translation type=\"unfinished\">Открыть</translation>" ts "${complete_ts}")
expect("an unfinished entry" "${ts}" "${complete_po}" "velmora_ru.ts: 1 unfinished.*Greeting: \"Open\"")

string(REPLACE "<numerusform>%n файла</numerusform>" "<numerusform></numerusform>" ts "${complete_ts}")
expect("a plural form left empty" "${ts}" "${complete_po}" "1 unfinished.*Greeting: \"%n file\\(s\\)\"")

string(REPLACE "<translation>До свидания</translation>" "<translation></translation>" ts "${complete_ts}")
expect("an empty translation" "${ts}" "${complete_po}" "1 unfinished.*Farewell: \"Goodbye\"")

string(REPLACE "</context>\n</TS>"
    "    <message>\n        <source>Gone</source>\n        <translation type=\"vanished\">Ушло</translation>\n    </message>\n</context>\n</TS>"
    ts "${complete_ts}")
expect("an obsolete entry kept" "${ts}" "${complete_po}" "1 obsolete.*Greeting: \"Gone\"")

string(REPLACE "msgstr \"Уменьшение изображений\"" "msgstr \"\"" po "${complete_po}")
expect("an untranslated desktop text" "${complete_ts}" "${po}" "ru.po: 1 untranslated.*\"Image Shrinker\"")

string(REPLACE "msgid \"Image Shrinker\"" "msgid \"Image Shrinking\"" po "${complete_po}")
expect("a desktop text changed in its file" "${complete_ts}" "${po}" "ru.po: 1 (untranslated|fuzzy).*\"Image Shrinker\"")

expect("a desktop text gone from its file"
    "${complete_ts}" "${complete_po}\nmsgid \"Compress\"\nmsgstr \"Сжать\"\n" "ru.po: 1 no longer in the sources.*\"Compress\"")

string(REPLACE "#: assets/desktop/app.velmora.Velmora.desktop.in:5\n" "#: assets/desktop/app.velmora.Velmora.desktop.in:5\n#, fuzzy\n"
    po "${complete_po}")
expect("a fuzzy desktop text" "${complete_ts}" "${po}" "ru.po: 1 fuzzy.*\"Image Shrinker\"")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
