# Sets ZARVO_NEWEST_PYTHON to the newest Python 3.12+ interpreter at hand
# (pyenv versions included), unless it is set already. The tests that compare
# with CPython over its standard library want the newest one: older ones
# reject syntax of a newer library and tokenize f-strings as one token.
if(NOT ZARVO_NEWEST_PYTHON)
  set(_zarvo_pyenv_root "$ENV{PYENV_ROOT}")
  if(NOT _zarvo_pyenv_root)
    set(_zarvo_pyenv_root "$ENV{HOME}/.pyenv")
  endif()
  file(GLOB _zarvo_pyenv_bins LIST_DIRECTORIES true "${_zarvo_pyenv_root}/versions/3.*/bin")
  foreach(_zarvo_minor 14 13 12)
    find_program(_zarvo_python_3_${_zarvo_minor} NAMES python3.${_zarvo_minor} HINTS ${_zarvo_pyenv_bins} NO_CACHE)
    if(_zarvo_python_3_${_zarvo_minor})
      set(ZARVO_NEWEST_PYTHON "${_zarvo_python_3_${_zarvo_minor}}")
      break()
    endif()
  endforeach()
endif()
