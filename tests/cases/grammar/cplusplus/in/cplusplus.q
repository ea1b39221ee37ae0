@ Classes.
@c
class stack : base {
public:
  stack();
  int top() const;
private:
  int n;
};

@ Templates and operators.
@s vector int
@c
template <class T> T max(T a, T b) { return a < b ? b : a; }
vector<int> v;
bool operator==(const point &p) const;
p = new point(1, 2);
delete p;
delete [] q;
delete (r);
std::cout << x;

@ Exceptions.
@c
try { f(); } catch (failure &e) { g(); }

@ Constructors and initializer lists.
@c
stack::stack() : n(0), top(1) {}
stack::stack(int k) : n(k) {}
extern "C" int c_function();

@ More templates.
@s map int
@c
template <> void f();
map<int, char> m;
a.template get<int>();
template void g(int);
q = make_pair<int>(1);
r = make_pair(a, b);
vector<int>::iterator it;
vector<N - 1> w;

@ More operators, new and delete.
@c
void *operator new(size_t n);
point operator,(point a);
stack &operator+=(int k);
int &operator*();
int operator()(int i);
p = new (buf) point;
p = new (int);
p = new int;
p = new int *;
p = new struct point;
p = new point;
