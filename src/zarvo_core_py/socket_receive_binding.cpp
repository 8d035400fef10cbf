// Binding of the isolated evaluator's receipt of a worker's socket:
// `_native._receive_socket(fd, size, timeout)`, private to
// `zarvo_core._server_handle`, on the parent module and in no `__all__`.
//
// It reads one message of at most `size` bytes from the connected socket
// `fd` and makes the descriptor that came with it a socket object before it
// returns: from the kernel's hands to an object's, no Python code runs, so
// an exception that a signal handler raises can't land while the
// descriptor is a bare number that nobody closes. Descriptors beyond the
// first are closed. It waits at most `timeout` seconds (None: without
// bound) with the interpreter lock released; past it, `TimeoutError`. A
// signal that interrupts the wait runs its handler before anything is
// read, so whatever the handler raises leaves nothing behind.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"

namespace zarvo::py {

namespace {

constexpr int kMostDescriptors = 4;

// Waits until `fd` can be read or `deadline` passes (then false).
// Returns -1 with a Python exception set when a signal handler raised.
int wait_readable(int fd, bool bounded, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    int milliseconds = -1;
    if (bounded) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      milliseconds = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd entry{fd, POLLIN, 0};
    int ready = 0;
    Py_BEGIN_ALLOW_THREADS
    ready = poll(&entry, 1, milliseconds);
    Py_END_ALLOW_THREADS
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) {
      PyErr_SetFromErrno(PyExc_OSError);
      return -1;
    }
    if (PyErr_CheckSignals() != 0) return -1;
  }
}

PyObject* socket_of(int fd) {
  PyObject* module = PyImport_ImportModule("_socket");
  if (module == nullptr) return nullptr;
  PyObject* kind = PyObject_GetAttrString(module, "socket");
  Py_DECREF(module);
  if (kind == nullptr) return nullptr;
  PyObject* arguments = Py_BuildValue("(iiii)", -1, -1, -1, fd);
  PyObject* made = arguments == nullptr ? nullptr : PyObject_CallObject(kind, arguments);
  Py_XDECREF(arguments);
  Py_DECREF(kind);
  return made;
}

PyObject* receive_socket(PyObject*, PyObject* args) {
  int fd = -1;
  Py_ssize_t size = 0;
  PyObject* timeout = nullptr;
  if (!PyArg_ParseTuple(args, "inO:_receive_socket", &fd, &size, &timeout)) return nullptr;
  if (size <= 0) {
    PyErr_SetString(PyExc_ValueError, "_receive_socket(): size must be positive");
    return nullptr;
  }
  const bool bounded = timeout != Py_None;
  double seconds = 0;
  if (bounded) {
    seconds = PyFloat_AsDouble(timeout);
    if (seconds == -1 && PyErr_Occurred()) return nullptr;
    if (!std::isfinite(seconds)) seconds = 1e9;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::max(seconds, 0.0)));
  std::string buffer(static_cast<size_t>(size), '\0');
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
  ssize_t got = -1;
  msghdr message{};
  while (true) {
    const int ready = wait_readable(fd, bounded, deadline);
    if (ready < 0) return nullptr;
    if (ready == 0) {
      PyErr_SetString(PyExc_TimeoutError, "timed out");
      return nullptr;
    }
    iovec part{buffer.data(), buffer.size()};
    message = msghdr{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (got >= 0) break;
    if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == EINTR) {
      if (PyErr_CheckSignals() != 0) return nullptr;
      continue;
    }
    return PyErr_SetFromErrno(PyExc_OSError);
  }
  // From here to the return, nothing runs a signal handler.
  int first = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const auto* fds = reinterpret_cast<const unsigned char*>(CMSG_DATA(header));
    for (size_t k = 0; k < count; ++k) {
      int received = -1;
      std::memcpy(&received, fds + k * sizeof(int), sizeof(int));
      if (first < 0) {
        first = received;
      } else {
        close(received);
      }
    }
  }
  PyObject* data = PyBytes_FromStringAndSize(buffer.data(), got);
  PyObject* end = Py_None;
  Py_INCREF(end);
  if (first >= 0) {
    Py_DECREF(end);
    end = socket_of(first);
    if (end == nullptr) close(first);
  }
  if (data == nullptr || end == nullptr) {
    Py_XDECREF(data);
    Py_XDECREF(end);
    return nullptr;
  }
  PyObject* pair = PyTuple_Pack(2, data, end);
  Py_DECREF(data);
  Py_DECREF(end);
  return pair;
}

PyMethodDef receive_socket_definition = {
    "_receive_socket",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&receive_socket)),
    METH_VARARGS,
    "_receive_socket(fd, size, timeout)\n--\n\n"
    "One message of at most size bytes from the socket fd, and the socket\n"
    "that came with it (a _socket.socket, or None), made an object before\n"
    "any Python code runs. Waits at most timeout seconds (None: no bound).\n",
};

}  // namespace

PyStatus add_socket_receive_function(PyObject* module) {
  // On the parent module, and in no `__all__`.
  PyRef function = PyRef::steal(PyCFunction_NewEx(&receive_socket_definition, module, nullptr));
  const bool added = function && PyObject_SetAttrString(module, "_receive_socket", function.get()) == 0;
  return added ? ok_status() : PyStatus(PyErrorValue::fetch());
}

}  // namespace zarvo::py
